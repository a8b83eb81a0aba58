#pragma once

// iReason for each kind of fault: one table that two runners read, the core natively on a
// pseudo-terminal and the control through COM under Wine, each fault staged against the
// simulator or a port with no device behind it. For a case without keys, the runner gives the
// object a store that holds none.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/members.h"
#include "serial/device_result.h"

namespace torvadex::faults {

struct ReasonCase {
  const char* name;                     // a C identifier, for test names
  std::optional<std::string> scenario;  // the device, in the simulator's step language; nullopt: none
  core::Method method;
  Reason reason;                        // iReason after the call, with iStatus 22 unless it is kNone
  std::string workKey{};                // with an account, for Ansi98webGetDesKey
  std::string comData{};                // for SendComData, sent at kFastestBaud
  bool portRefused = false;             // the port list leaves the call's port out
  int deviceSeconds = 60;               // the device's run at most
  bool keysInstalled = true;            // the call's store holds the public test keys, else none
};
inline void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

// Every call runs with iTimeOut 1.
inline constexpr int kReasonTimeOut = 1;
inline constexpr int kFastestBaud = 32767;  // the largest iBaudRate: the shortest write limit
inline constexpr char kReasonAccount[] = "6217001234567890128";
// The port list of a refused call; the call's port is never on it.
inline constexpr int kOnlyAllowedPort = 5;

const std::vector<ReasonCase>& ReasonCases();

}  // namespace torvadex::faults
