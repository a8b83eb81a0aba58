#pragma once

#include <cstdint>

// The bytes that frame the card reader/writer's commands and replies on the line, for the
// driver, the simulated reader, the line decoder and the trace alike.
namespace torvadex::reader_protocol {

inline constexpr uint8_t kEsc = 0x1B;  // opens every command and status reply
inline constexpr uint8_t kStx = 0x02;  // may open a track reply
inline constexpr uint8_t kEtx = 0x03;  // may end a track reply
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kFs = 0x1C;            // ends a track reply
inline constexpr uint8_t kStatusDone = 'p';     // the status reply's last byte: the operation succeeded
inline constexpr uint8_t kStatusFault = 'q';    // it failed
inline constexpr uint8_t kReadError = 'E';      // ESC 'E' FS: the read found no track

}  // namespace torvadex::reader_protocol
