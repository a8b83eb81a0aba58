#pragma once

#include <initializer_list>

#include "tests/support/scripted_serial_device.h"

namespace torvadex::testing {

// The card reader/writer's commands as the tests expect them on the wire.
inline const Bytes kModeO = B("\x1bO");
inline const Bytes kModeM = B("\x1bM");
inline const Bytes kStatusRequest = B("\x1bj");
inline const Bytes kReset = B("\x1b" "0");

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ESC, then count bytes 'x', then 'p': a status reply of count + 2 bytes.
inline Bytes LongStatus(size_t count) { return Cat({B("\x1b"), Bytes(count, 'x'), B("p")}); }

}  // namespace torvadex::testing
