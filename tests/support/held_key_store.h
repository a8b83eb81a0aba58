#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "keys/key_store.h"

namespace torvadex::testing {

struct HeldKey {
  PadKey key;
  std::span<const uint8_t> bytes;  // PadKeyLength(key) of them: a key of another length is left out
};

// A key store that holds the keys a test gave it, or none, and reads no system store.
class HeldKeyStore final : public KeyStore {
 public:
  HeldKeyStore() = default;
  explicit HeldKeyStore(std::span<const HeldKey> keys) {
    for (const HeldKey& held : keys) keys_.Put(held.key, held.bytes);
  }
  HeldKeyStore(std::initializer_list<HeldKey> keys) : HeldKeyStore(std::span<const HeldKey>(keys.begin(), keys.size())) {}

  std::string Read(KeySet& keys) const override {
    for (const PadKey key : kPadKeys) {
      if (const uint8_t* bytes = keys_.Find(key)) keys.Put(key, std::span<const uint8_t>(bytes, PadKeyLength(key)));
    }
    return {};
  }

 private:
  KeySet keys_;
};

}  // namespace torvadex::testing
