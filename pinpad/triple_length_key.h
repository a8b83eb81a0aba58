#pragma once

#include <cstddef>
#include <cstdint>

namespace torvadex {

inline constexpr size_t kSingleKeyBytes = 8;
inline constexpr size_t kTripleKeyBytes = 24;
inline constexpr int kSlotsPerTripleKey = 3;

// A triple-length key occupies three single-length slots: key id n starts at slot 3 * n.
inline int TripleKeySlot(int keyId) { return kSlotsPerTripleKey * keyId; }

// The key length class of a key given as hexadecimal text: one class per 16 characters, so 16,
// 32 and 48 characters are classes 1, 2 and 3, and anything shorter than 16 is class 0.
inline int KeyLengthClassOfText(size_t textLength) {
  constexpr size_t kCharsPerKeyPart = 2 * kSingleKeyBytes;
  return static_cast<int>(textLength / kCharsPerKeyPart);
}

// The 24 bytes that a triple-length key command carries, from the key bytes and their key
// length class: 1 = one key K (sent K K K), 2 = K1 K2 (sent K1 K2 K1), 3 = K1 K2 K3 as they are.
// The class decides how many bytes of key are read (8, 16 or 24). False, with nothing read or
// written, for any other class.
bool BuildTripleLengthKey(const uint8_t* key, int keyLengthClass, uint8_t out[kTripleKeyBytes]);

}  // namespace torvadex
