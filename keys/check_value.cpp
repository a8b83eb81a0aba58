/*
 * Encrypts a zero block under the key and prints the start of the result.
 */
#include "keys/check_value.h"

#include <cstdio>

namespace torvadex {
namespace {

constexpr size_t kCheckValueBytes = 3;

}  // namespace

CheckBlock KeyCheckBlock(std::span<const uint8_t> key) {
  const CheckBlock zeros{};
  CheckBlock block{};
  DesEngine des;
  // An engine error, such as an unusable key length, gives the zero block.
  if (des.Encrypt(key.data(), static_cast<int>(key.size()), zeros.data(), DesEngine::kBlockBytes, block.data()) != 0) {
    return {};
  }
  return block;
}

std::string KeyCheckValue(std::span<const uint8_t> key) {
  const CheckBlock block = KeyCheckBlock(key);
  std::string text;
  for (size_t i = 0; i < kCheckValueBytes; ++i) {
    // Two digits and the terminator: 0x0A gives "0A".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", block[i]);
    text += digits;
  }
  return text;
}

}  // namespace torvadex
