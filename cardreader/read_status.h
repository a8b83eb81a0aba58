#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cardreader/reader_protocol.h"
#include "serial/device_result.h"
#include "serial/serial_link.h"

namespace torvadex {

// The status area holds one status reply of at most 7 bytes and its terminator.
inline constexpr size_t kStatusAreaSize = 8;

// Collects the device's answer to the status request (ESC ... 'p' or 'q'), each byte within
// `tries` one-second tries: its last byte, or nothing when it does not come or is longer than
// the status area (see ReadReply).
std::optional<uint8_t> ReadStatusLetter(SerialLink& link, int tries);

// 0 when the status reply ends in 'p' (the last operation succeeded); -1 when it ends in anything
// else (device failure) or does not come (the reply's reason; first as for ReadReply).
DeviceResult ReadStatus(SerialLink& link, int tries, Awaiting first = Awaiting::kDevice);

}  // namespace torvadex
