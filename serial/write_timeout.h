#pragma once

#include <cstddef>
#include <cstdint>

namespace torvadex {

// How long one write of `bytes` at `baudRate` may take before it gives up: a grace of two
// seconds for a device that holds the line for a moment under flow control, and for each byte
// WriteMsPerByte. A write must end even when the line is held for good; the margin keeps a slow
// but working line from ever meeting the limit. Capped at about 49 days, the largest limit the
// drivers take.
uint32_t WriteTimeoutMs(size_t bytes, int32_t baudRate);

// A byte's share of a write's limit: twice its line time (ten bits each: start, eight data,
// stop), rounded up to whole milliseconds, the unit in which the comm API counts a byte's time,
// so that every write at one rate has the same limit per byte and the same grace. A rate of 0
// or less, which no port takes (the port then keeps its own), counts as the slowest standard
// rate, 110 baud.
uint32_t WriteMsPerByte(int32_t baudRate);

}  // namespace torvadex
