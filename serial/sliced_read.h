#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "serial/read_deadline.h"
#include "serial/serial_device.h"

namespace torvadex {

// The longest a stop waits for a driver that reads in slices to see it.
inline constexpr uint32_t kStopSliceMs = 100;

// A read that a stop ends, for a driver whose own wait nothing can end from another thread (a
// synchronous Win32 handle, where a cancel that comes just before the read begins would be
// lost): reads of one byte through once.Read with no stop, each waiting at most kStopSliceMs,
// with the stop looked at between them, so that it ends the read within a slice. The read's own
// limits hold across the slices as for one read: its total from the start and, once bytes flow,
// its gap after the last one, which a one-byte read reports as it arrives. A read that fails
// (once.Broken()) ends it. now is the clock the limits are kept by.
size_t ReadInSlices(SerialDevice& once, uint8_t* buffer, size_t count, ReadTimeouts timeouts,
                    const std::stop_token& stop,
                    const std::function<ReadDeadline::Clock::time_point()>& now = ReadDeadline::Clock::now);

}  // namespace torvadex
