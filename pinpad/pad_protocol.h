#pragma once

#include <cstdint>
#include <optional>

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

// Numbers inside frames travel as nibble characters: each 4-bit half of a byte, high half
// first, as 0x30 plus its value, '0'..'9' then ':' ';' '<' '=' '>' '?'. Not hexadecimal.
inline constexpr char kNibbleCharacterBase = '0';
inline constexpr char kLastNibbleCharacter = '?';
inline constexpr int kHalfBits = 4;
inline constexpr uint8_t kLowHalf = 0x0F;

constexpr bool IsNibbleCharacter(char c) { return c >= kNibbleCharacterBase && c <= kLastNibbleCharacter; }
constexpr char NibbleCharacter(uint8_t half) { return static_cast<char>(kNibbleCharacterBase + (half & kLowHalf)); }

// The byte two nibble characters stand for; nothing unless both are nibble characters.
constexpr std::optional<uint8_t> ByteOfNibbleCharacters(char high, char low) {
  if (!IsNibbleCharacter(high) || !IsNibbleCharacter(low)) return std::nullopt;
  return static_cast<uint8_t>(((high - kNibbleCharacterBase) << kHalfBits) | (low - kNibbleCharacterBase));
}

}  // namespace torvadex::pad_protocol
