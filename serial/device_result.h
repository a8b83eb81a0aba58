#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace torvadex {

// Why a call failed, as pages read it from iReason: the values are a contract and never change.
enum class Reason : uint8_t {
  kNone = 0,            // it succeeded
  kNotPermitted = 1,    // the site lock or the port list refused it: nothing opened or sent
  kNoPort = 2,          // the port could not be opened
  kNoAnswer = 3,        // the device did not answer within the wait for its own answer, or stopped half way
  kDeviceFailure = 4,   // the device refused: a negative acknowledgement, a failed status, a bad swipe
  kCancelled = 5,       // the abort byte came (the cardholder cancelled), or the caller stopped the call
  kBadAnswer = 6,       // garbage, a wrong frame, or more bytes than any reply may take
  kInputRefused = 7,    // a value the call reads was refused before the command that carries it went out
  kLineFailure = 8,     // the bytes could not be written, or the port failed during the exchange
  kInternal = 9,        // out of memory, or a result that could not be converted
  kNothingEntered = 10,  // the device took the call, then the customer's keys or card did not come in time
  kNoKey = 11,           // a key the call needs is not installed on this machine: nothing opened or sent
};

// The reason's words in the support trace: "no answer", "line failure" and so on.
std::string_view ReasonName(Reason reason);

// Whose part a wait is: the device's own answer, or the customer's (keys typed, a card swiped),
// which the device only passes on once it comes.
enum class Awaiting : uint8_t { kDevice, kCustomer };

// What a device operation ended with: the value its protocol gives (1 or 0, or a count, on
// success; -1 on failure) and, for a failure, the reason, named where the fault happened. It
// reads as that value, so callers that compare with the protocol's numbers keep doing so.
class DeviceResult {
 public:
  static constexpr int kFailedValue = -1;

  static constexpr DeviceResult Success(int value = 0) { return DeviceResult(value, Reason::kNone); }
  static constexpr DeviceResult Failure(Reason why) { return DeviceResult(kFailedValue, why); }

  constexpr bool Succeeded() const { return reason_ == Reason::kNone; }
  constexpr Reason Why() const { return reason_; }
  constexpr int Value() const { return value_; }
  constexpr operator int() const { return value_; }  // NOLINT: the protocol's own number

 private:
  constexpr DeviceResult(int value, Reason reason) : value_(value), reason_(reason) {}

  int value_;
  Reason reason_;
};

// Ends the calling flow with a step's result when the step failed, so flows read as their steps.
#define TORVADEX_RETURN_IF_DEVICE_FAILED(step)                                   \
  do {                                                                           \
    if (const ::torvadex::DeviceResult failed_ = (step); !failed_.Succeeded()) { \
      return failed_;                                                            \
    }                                                                            \
  } while (false)

// A wait's failure named for whose part it was: a wait for the customer that ran out is nothing
// entered, not a device that did not answer. Every other result stays as it is.
constexpr DeviceResult Awaited(DeviceResult read, Awaiting awaiting) {
  if (awaiting == Awaiting::kCustomer && read.Why() == Reason::kNoAnswer) return DeviceResult::Failure(Reason::kNothingEntered);
  return read;
}

inline std::ostream& operator<<(std::ostream& out, const DeviceResult& result) {
  out << result.Value();
  if (!result.Succeeded()) out << " (" << ReasonName(result.Why()) << ")";
  return out;
}

}  // namespace torvadex
