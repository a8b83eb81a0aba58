#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "crypto/des_engine.h"

namespace torvadex {

using CheckBlock = std::array<uint8_t, DesEngine::kBlockBytes>;

// The key's encryption of eight zero bytes: DES under a single-length key (8 bytes), two-key
// triple DES under a double-length one (16), three-key triple DES under a triple-length one (24).
// It names the key without showing it; since DES ignores each byte's lowest bit, keys that differ
// only there, which are one key to DES, give one block. Zero for any other length.
CheckBlock KeyCheckBlock(std::span<const uint8_t> key);

// The check value banks compare keys by: the block's first three bytes as six uppercase
// hexadecimal digits.
std::string KeyCheckValue(std::span<const uint8_t> key);

}  // namespace torvadex
