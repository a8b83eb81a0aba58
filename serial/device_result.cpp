/*
 * Gives each Reason the words that DeviceResult's stream output puts after the value, as in "-1
 * (no answer)".
 */
#include "serial/device_result.h"

namespace torvadex {

std::string_view ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kNone: return "success";
    case Reason::kNotPermitted: return "not permitted";
    case Reason::kNoPort: return "no port";
    case Reason::kNoAnswer: return "no answer";
    case Reason::kDeviceFailure: return "device failure";
    case Reason::kCancelled: return "cancelled";
    case Reason::kBadAnswer: return "bad answer";
    case Reason::kInputRefused: return "input refused";
    case Reason::kLineFailure: return "line failure";
    case Reason::kInternal: return "internal";
    case Reason::kNothingEntered: return "nothing entered";
    case Reason::kNoKey: return "no key";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new one lacks its words.
  return "internal";
}

}  // namespace torvadex
