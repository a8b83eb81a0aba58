#pragma once

#include <chrono>
#include <cstdint>
#include <numeric>
#include <vector>

namespace torvadex::testing {

// Every byte value once, in order: CR, LF, XON, XOFF, DEL and the eighth bit among them, the
// bytes a terminal's line discipline would translate, swallow or strip.
inline std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

inline std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace torvadex::testing
