#include "tests/faults/reason_cases.h"

namespace torvadex::faults {
namespace {

// A text longer than a pseudo-terminal buffers while nobody reads it (8000 bytes still fit, 20000
// did not), at a rate that gives the write its shortest limit: 2 s and 1 ms a byte (twice its
// line time, rounded up), 26 s in all.
constexpr size_t kFloodingBytes = 24'000;

std::vector<ReasonCase> MakeCases() {
  using core::Method;
  return {
      {"success", "model pinpad", Method::ResetPinPad, Reason::kNone},
      {"no_port", std::nullopt, Method::ResetPinPad, Reason::kNoPort},
      {"silent_pad", "model pinpad answer1=silence", Method::ResetPinPad, Reason::kNoAnswer},
      // A pad silent to the first command of a PIN block request is taken for absent there, after
      // that command's second; a pad that is there while the customer types too late is not.
      {"silent_pad_at_a_pin_entry", "model pinpad answer1=silence", Method::Ansi98webGetDesKey, Reason::kNoAnswer,
       "4E9A4E20935D5DE7"},
      {"nothing_entered", "model pinpad entry=[5000]1234[CR]", Method::ReadwebPin, Reason::kNothingEntered},
      {"refusal", "model pinpad answer1=refuse", Method::ResetPinPad, Reason::kDeviceFailure},
      {"abort", "model pinpad fault=abort", Method::ReadwebPin, Reason::kCancelled},
      {"garbage", "model pinpad answer1=garbage:80FF137F", Method::ResetPinPad, Reason::kBadAnswer},
      // Refused before any byte goes out: the device hears nothing, so its run ends at its limit.
      {"work_key_not_hexadecimal", "model pinpad", Method::Ansi98webGetDesKey, Reason::kInputRefused,
       "4E9A4E20935D5DGX", {}, false, 2},
      {"refused_port", "model pinpad", Method::ResetPinPad, Reason::kNotPermitted, {}, {}, true, 2},
      {"held_line", "model held", Method::SendComData, Reason::kLineFailure, {}, std::string(kFloodingBytes, 'A')},
      // The key that the slot is said to hold is missing: nothing opened, whatever the input.
      {"no_key", "model pinpad", Method::DownMKey, Reason::kNoKey, {}, {}, false, 2, false},
  };
}

}  // namespace

const std::vector<ReasonCase>& ReasonCases() {
  static const std::vector<ReasonCase> cases = MakeCases();
  return cases;
}

}  // namespace torvadex::faults
