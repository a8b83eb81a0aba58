#pragma once

#include <cstddef>
#include <cstdint>

namespace torvadex {

// How long one write of `bytes` at `baudRate` may take before it gives up: twice the bytes'
// line time (ten bits each: start, eight data, stop) and a grace of two seconds for a device
// that holds the line for a moment under flow control. A write must end even when the line is
// held for good; the margin keeps a slow but working line from ever meeting the limit. A rate
// of 0 or less, which no port takes (the port then keeps its own), counts as the slowest
// standard rate, 110 baud. Capped at about 49 days, the largest limit the drivers take.
uint32_t WriteTimeoutMs(size_t bytes, int32_t baudRate);

}  // namespace torvadex
