#pragma once

#include <string>

#include "keys/build_kind.h"
#include "keys/key_store.h"

namespace torvadex {

// The keys installed on this machine: the one store that both modules, the host and the probe
// of the system read, so that a bank's keys never differ between them.
//
// Windows: the key HKLM\SOFTWARE\Torvadex\Keys (outside the Policies tree, which Group Policy
// copies to every domain controller), in the 64-bit view also for 32-bit programs. One REG_BINARY
// value per key, named as the key, holding its bytes protected for the machine with DPAPI. The
// key's access list, set whenever it is written, lets administrators and SYSTEM change it and
// users read it.
//
// POSIX: the file /etc/torvadex/keys, a key file (key_file.h) in hexadecimal, trusted only when
// only root can have written it (base/root_owned_file.h, the rule of the host's policy file). It
// is written mode 0640, owned by root and the group torvadex, whose members (the counter's users)
// may read it. A build for tests (TORVADEX_TEST_BUILD) reads another file when the environment
// variable TORVADEX_KEYS_FILE names one.
//
// A key that breaks the rules of key_rules.h is not installed: a public test key counts only
// where publicTestKeysAllowed, on an installation for tests.
class SystemKeyStore final : public KeyStore {
 public:
  // location: the key below HKLM (Windows) or the file (POSIX); tests name places of their own.
  explicit SystemKeyStore(std::string location = DefaultLocation(), bool publicTestKeysAllowed = TORVADEX_TEST_KEYS_BUILD);

  static std::string DefaultLocation();

  std::string Read(KeySet& keys) const override;

  struct Written {
    std::string problem;  // why the keys could not be written; empty when they were
    std::string note;     // what the administrator should know besides
  };
  // Replaces the store's keys with exactly these: a key the set lacks is removed. Needs an
  // administrator (Windows) or root (POSIX). The keys must have passed key_rules.h.
  Written Replace(const KeySet& keys) const;

  // Where the store is, for people: HKLM\SOFTWARE\Torvadex\Keys, or the file's path.
  std::string Describe() const;
  // Whether the installation is for tests, where the public test keys are installed like others.
  bool PublicTestKeysAllowed() const { return publicTestKeysAllowed_; }

 private:
  std::string location_;
  bool publicTestKeysAllowed_;
};

}  // namespace torvadex
