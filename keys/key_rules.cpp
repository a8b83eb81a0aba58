#include "keys/key_rules.h"

#include <algorithm>

#include "keys/check_value.h"

namespace torvadex {
namespace {

// The check blocks of the public test keys: "TVDXMK01" (and that written twice, which is the
// same key to DES) and "KQZW_7TRP_VAULTBOXMNQRSX"; tests/keys checks them against the keys.
constexpr CheckBlock kPublicBlocks[] = {{0xBB, 0x27, 0xD9, 0x32, 0x99, 0x58, 0x38, 0x2B},
                                        {0xDE, 0x10, 0x65, 0xF2, 0x06, 0xF2, 0xCC, 0xB8}};

}  // namespace

KeyFault CheckKey(PadKey key, std::span<const uint8_t> bytes, bool publicTestKeyAllowed) {
  if (bytes.size() != PadKeyLength(key)) return KeyFault::kWrongLength;
  if (std::ranges::find(bytes, 0) != bytes.end()) return KeyFault::kZeroByte;
  if (!publicTestKeyAllowed && std::ranges::find(kPublicBlocks, KeyCheckBlock(bytes)) != std::end(kPublicBlocks)) {
    return KeyFault::kPublicTestKey;
  }
  return KeyFault::kNone;
}

std::string DescribeKeyFault(PadKey key, KeyFault fault) {
  const std::string name(PadKeyName(key));
  switch (fault) {
    case KeyFault::kNone: return name + " is fit to install";
    case KeyFault::kWrongLength: return name + " must be exactly " + std::to_string(PadKeyLength(key)) + " bytes";
    case KeyFault::kZeroByte: return name + " may not hold the byte 00";
    case KeyFault::kPublicTestKey:
      return name +
             " is the public test key, which anyone can read: give your pads' key (only an installation for tests "
             "takes it)";
  }
  return name;
}

}  // namespace torvadex
