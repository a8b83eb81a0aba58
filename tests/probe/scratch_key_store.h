#pragma once

#include <string>

#include "keys/system_key_store.h"

namespace torvadex::probe::testing {

// The system's kind of store at a place of this test's own (natively a file in a fresh folder
// that root owns, under Wine a key below HKLM named after the process), gone again at the end.
class ScratchKeyStore {
 public:
  explicit ScratchKeyStore(bool publicTestKeysAllowed);
  ~ScratchKeyStore();
  ScratchKeyStore(const ScratchKeyStore&) = delete;
  ScratchKeyStore& operator=(const ScratchKeyStore&) = delete;

  const SystemKeyStore& Store() const { return store_; }
  // A folder for the test's own files, the key files it imports.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string place_;
  SystemKeyStore store_;
};

}  // namespace torvadex::probe::testing
