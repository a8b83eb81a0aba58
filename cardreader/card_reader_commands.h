#pragma once

#include <cstdint>

namespace torvadex {

// The card reader/writer's escape-sequence commands shared by its read and write operations.
// The device always runs at 9600 baud, whatever rate the caller configured for other devices.
inline constexpr int32_t kReaderBaud = 9600;

inline constexpr char kEsc = 0x1B;

// iIbmCharacter 1 selects the reader's character mode 'O', any other value mode 'M'.
inline constexpr int kIbmCharacterMode = 1;
inline constexpr char kCharacterModeO[] = {kEsc, 'O', '\0'};
inline constexpr char kCharacterModeM[] = {kEsc, 'M', '\0'};

inline const char* CharacterModeCommand(int characterMode) {
  return characterMode == kIbmCharacterMode ? kCharacterModeO : kCharacterModeM;
}

inline constexpr char kStatusRequest[] = {kEsc, 'j', '\0'};
// Brings the device back to idle after a read or write that did not end cleanly.
inline constexpr char kResetCommand[] = {kEsc, '0', '\0'};

}  // namespace torvadex
