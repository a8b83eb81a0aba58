#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keys/pad_key.h"
#include "secret/secret_buffer.h"

namespace torvadex {

// Some or all of the three keys, each as its bytes with a zero byte after them (the pad's
// commands take some keys as terminated texts), wiped when the set goes. Never copied: a key is
// handed from one set to another only by Put, so no stray copy outlives its owner.
class KeySet {
 public:
  KeySet() = default;
  KeySet(const KeySet&) = delete;
  KeySet& operator=(const KeySet&) = delete;

  // PadKeyLength(key) bytes and a zero byte; null when the set lacks the key.
  const uint8_t* Find(PadKey key) const;
  bool Has(PadKey key) const { return present_[Index(key)]; }
  bool Empty() const;
  // Keeps the key, replacing one the set held. bytes must be exactly PadKeyLength(key) long:
  // false, with the set as it was, otherwise.
  bool Put(PadKey key, std::span<const uint8_t> bytes);
  void Remove(PadKey key);
  void Clear();

 private:
  static constexpr size_t kAreaBytes = 8 + 1 + 16 + 1 + 24 + 1;
  static size_t Index(PadKey key) { return static_cast<size_t>(key); }
  static size_t Offset(PadKey key);

  SecretBuffer<kAreaBytes> bytes_;
  std::array<bool, kPadKeys.size()> present_{};
};

}  // namespace torvadex
