#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "serial/serial_device.h"

namespace torvadex {

// The four line fields the link owns: the baud rate as given, 8 data bits, no parity, one stop
// bit. Flow control, handshake lines and the special characters stay as the driver held them.
void ApplyLineSettings(DCB& line, int32_t baudRate);

// The three read fields for one read. A total of 0 becomes "return what is waiting at once"
// (interval MAXDWORD, multiplier and constant 0): a constant of 0 alone would mean no total
// limit. Write time-outs stay as they were.
void ApplyReadTimeouts(COMMTIMEOUTS& settings, ReadTimeouts timeouts);

// The two write fields for one write of `bytes` that must end within totalMs: msPerByte for each
// byte in the multiplier and the rest of the total in the constant, so that writes whose limits
// follow one rule per byte differ in no field; the whole total in the constant when the bytes'
// share alone would pass it. A total of 0, which would mean no limit at all, becomes 1 ms. Read
// time-outs stay as they were.
void ApplyWriteTimeout(COMMTIMEOUTS& settings, uint32_t totalMs, size_t bytes, uint32_t msPerByte);

// Whether two sets of time-outs are the same in all five fields.
bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b);

}  // namespace torvadex
