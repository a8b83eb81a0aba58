#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace torvadex {

// The termios speed for a baud rate in bits per second; none for a rate that has no speed code.
std::optional<speed_t> TermiosSpeed(int32_t baudRate);

// The port's settings as the link runs it: the baud rate (kept as it was when the rate has no
// speed code), 8 data bits, no parity, one stop bit, receiver on, and a transparent byte path:
// no echo, no line editing or signals, no translation of CR, LF or case in either direction, no
// stripping of the eighth bit, no XON/XOFF characters consumed by the driver. Hardware flow
// control, modem-line handling and everything else stay as the port had them.
termios RawLineSettings(const termios& current, int32_t baudRate);

}  // namespace torvadex
