/*
 * Keeps the keys in one wiped buffer, each in a fixed area, with a flag per key that says whether
 * its area counts.
 */
#include "keys/key_set.h"

#include <algorithm>

#include "secret/secure_wipe.h"

namespace torvadex {

// Sums the areas before the key's, each with its zero byte: 0, 9 (8 + 1) and 26 (9 + 16 + 1).
size_t KeySet::Offset(PadKey key) {
  size_t offset = 0;
  for (const PadKey before : kPadKeys) {
    if (before == key) break;
    offset += PadKeyLength(before) + 1;
  }
  return offset;
}

const uint8_t* KeySet::Find(PadKey key) const { return Has(key) ? bytes_.data() + Offset(key) : nullptr; }

bool KeySet::Empty() const { return std::ranges::none_of(present_, [](bool present) { return present; }); }

bool KeySet::Put(PadKey key, std::span<const uint8_t> bytes) {
  if (bytes.size() != PadKeyLength(key)) return false;
  uint8_t* area = bytes_.data() + Offset(key);
  std::ranges::copy(bytes, area);
  area[bytes.size()] = 0;
  present_[Index(key)] = true;
  return true;
}

void KeySet::Remove(PadKey key) {
  // The terminator's byte is wiped with the key.
  SecureWipe(bytes_.data() + Offset(key), PadKeyLength(key) + 1);
  present_[Index(key)] = false;
}

void KeySet::Clear() {
  for (const PadKey key : kPadKeys) Remove(key);
}

}  // namespace torvadex
