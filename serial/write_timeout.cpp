#include "serial/write_timeout.h"

#include <algorithm>

namespace torvadex {
namespace {

constexpr uint64_t kGraceMs = 2000;
constexpr uint64_t kMargin = 2;
constexpr uint64_t kBitsPerByte = 10;
constexpr uint64_t kSlowestBaud = 110;
constexpr uint64_t kLongestMs = UINT32_MAX - 1;  // MAXDWORD itself means something else to a driver

}  // namespace

uint32_t WriteMsPerByte(int32_t baudRate) {
  const uint64_t baud = baudRate > 0 ? static_cast<uint64_t>(baudRate) : kSlowestBaud;
  // Rounded up: a byte at a fast rate still gets its millisecond.
  const uint64_t bitsMs = kBitsPerByte * kMargin * 1000;
  return static_cast<uint32_t>((bitsMs + baud - 1) / baud);
}

uint32_t WriteTimeoutMs(size_t bytes, int32_t baudRate) {
  const uint64_t lineMs = static_cast<uint64_t>(bytes) * WriteMsPerByte(baudRate);
  return static_cast<uint32_t>(std::min(kGraceMs + lineMs, kLongestMs));
}

}  // namespace torvadex
