#pragma once

#include <cstdint>

// The bytes that frame the PIN pad's commands and answers on the line, for the driver, the
// simulated pad, the line decoder and the trace alike.
namespace torvadex::pad_protocol {

inline constexpr uint8_t kEsc = 0x1B;  // opens a framed command
inline constexpr uint8_t kCr = 0x0D;   // CR LF ends a framed command
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kStx = 0x02;      // opens a reply frame
inline constexpr uint8_t kEtx = 0x03;      // closes a reply frame
inline constexpr uint8_t kAck = 0xAA;      // the command was accepted
inline constexpr uint8_t kRefused = 0x55;  // the command was refused
inline constexpr uint8_t kAbort = 'O';     // the pad gave up; ends any wait for a reply frame

}  // namespace torvadex::pad_protocol
