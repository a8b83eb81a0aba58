#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pinpad/pin_pad_port.h"

namespace torvadex::core {

// The PIN text area of ReadwebPin: at most 9 characters and a terminator.
inline constexpr size_t kPinAreaSize = 10;

// What ReadwebPin hands the entry flow of its iEncryptType.
struct PinEntryRequest {
  int mode;         // iEncryptType: 0 and 2 plain entry, 1 and 3 entry under a session key
  int commandForm;  // iBp_K_1200, for plain entry
  int padTimes;     // iPadTimes
  int pinLength;    // iDesPinLength, for session-key entry
  int baudRate;     // iBaudRate
  int timeOut;      // iTimeOut
};

// The modes that run an entry flow; any other iEncryptType opens nothing and delivers an empty PIN.
inline bool IsPinEntryMode(int mode) { return mode >= 0 && mode <= 3; }

// Runs the entry flow of the request's mode on the pad: 0 with the PIN text in the area, -1 on
// failure. The one place where ReadwebPin reaches the pad's entry flows.
int EnterPin(PinPadPort& pad, const PinEntryRequest& request, const char* portName,
             std::span<char, kPinAreaSize> pin);

}  // namespace torvadex::core
