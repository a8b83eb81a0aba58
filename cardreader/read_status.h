#pragma once

#include <cstddef>

#include "serial/serial_link.h"

namespace torvadex {

// The status area holds one status reply of at most 7 bytes and its terminator.
inline constexpr size_t kStatusAreaSize = 8;

// Collects the device's answer to the status request (ESC ... 'p' or 'q'), each byte within
// `tries` one-second tries. 0 when it ends in 'p' (the last operation succeeded); -1 when it ends
// in anything else, does not come, or is longer than the status area (see ReadReply).
int ReadStatus(SerialLink& link, int tries);

}  // namespace torvadex
