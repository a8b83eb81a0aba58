#pragma once

#include <cstdint>

#include "cardreader/reader_protocol.h"

namespace torvadex {

// The card reader/writer's escape-sequence commands shared by its read and write operations.
// The device always runs at 9600 baud, whatever rate the caller configured for other devices.
inline constexpr int32_t kReaderBaud = 9600;

// iIbmCharacter 1 selects the reader's character mode 'O', any other value mode 'M'.
inline constexpr int kIbmCharacterMode = 1;
inline constexpr char kCharacterModeO[] = {reader_protocol::kEsc, 'O', '\0'};
inline constexpr char kCharacterModeM[] = {reader_protocol::kEsc, 'M', '\0'};

inline const char* CharacterModeCommand(int characterMode) {
  return characterMode == kIbmCharacterMode ? kCharacterModeO : kCharacterModeM;
}

inline constexpr char kStatusRequest[] = {reader_protocol::kEsc, 'j', '\0'};
// Brings the device back to idle after a read or write that did not end cleanly.
inline constexpr char kResetCommand[] = {reader_protocol::kEsc, '0', '\0'};

}  // namespace torvadex
