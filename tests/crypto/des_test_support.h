#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hex_text.h"

// Helpers shared by the DES tests: hex text for readable vectors and failure messages, random
// material, and the single-bit inputs of the SP 800-20 variable-plaintext and variable-key tables.
namespace torvadex::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(std::mt19937& rng, size_t count) {
  std::uniform_int_distribution<int> byte(0, 0xFF);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
  return bytes;
}

inline Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

struct DesInput {
  Bytes key;
  Bytes plaintext;
};

// SP 800-20 variable plaintext: key 0101010101010101, the plaintext bit i set, i = 1 to 64.
inline std::vector<DesInput> VariablePlaintextInputs() {
  std::vector<DesInput> rows;
  for (int bit = 0; bit < 64; ++bit) {
    Bytes plaintext(8, 0x00);
    plaintext[bit / 8] = static_cast<uint8_t>(0x80 >> (bit % 8));
    rows.push_back({Bytes(8, 0x01), plaintext});
  }
  return rows;
}

// SP 800-20 variable key: plaintext 0, the key bit i set for the 56 non-parity bits. The byte
// holding that bit drops its parity bit, which keeps every key at odd parity as published.
inline std::vector<DesInput> VariableKeyInputs() {
  std::vector<DesInput> rows;
  for (int bit = 0; bit < 64; ++bit) {
    if (bit % 8 == 7) continue;
    Bytes key(8, 0x01);
    key[bit / 8] = static_cast<uint8_t>(0x80 >> (bit % 8));
    rows.push_back({key, Bytes(8, 0x00)});
  }
  return rows;
}

}  // namespace torvadex::testing
