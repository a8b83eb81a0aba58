#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "keys/key_set.h"

namespace torvadex {

// Where the flows find the keys: the system's store (system_key_store.h), in a build for tests
// with the public test keys behind it (build_key_store.h), or a set that a test holds. Asked
// afresh at every method call that needs a key, so that keys installed while a page runs count
// from its next call. Safe to call from several threads.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // Puts the keys installed now into keys, which starts empty. Returns why the store, or one of
  // its keys, could not be read, naming no byte of a key; empty when it could (a key it does
  // not hold is simply not installed).
  virtual std::string Read(KeySet& keys) const = 0;
};

struct HeldKey {
  PadKey key;
  std::span<const uint8_t> bytes;  // PadKeyLength(key) of them: a key of another length is left out
};

// A store that holds the keys it was given, and reads no system store.
class HeldKeyStore final : public KeyStore {
 public:
  HeldKeyStore() = default;  // no key
  explicit HeldKeyStore(std::span<const HeldKey> keys);
  HeldKeyStore(std::initializer_list<HeldKey> keys) : HeldKeyStore(std::span<const HeldKey>(keys.begin(), keys.size())) {}
  std::string Read(KeySet& keys) const override;

 private:
  KeySet keys_;
};

// Copies every key of from into to.
void CopyKeys(const KeySet& from, KeySet& to);

}  // namespace torvadex
