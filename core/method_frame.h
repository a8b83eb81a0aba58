#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <utility>

#include "core/members.h"
#include "core/pad_object.h"
#include "keys/key_ring.h"
#include "secret/secret_text.h"
#include "serial/device_result.h"
#include "serial/serial_device.h"
#include "trace/call_trace.h"

namespace torvadex::core {

// One result text of a method: the property it replaces on success, the size of its zero-filled
// area (terminator included), and the number property that receives its length, if any.
struct Delivery {
  Text property;
  size_t size;
  std::optional<Number> length = std::nullopt;
};

inline constexpr std::array<Text, 0> kNoTexts{};

// The steps every method shares. Construction takes the object's lock once: it snapshots every
// number, forms the port name "COM%d" from iComPort, takes the texts the method consumes (the
// properties read empty from then on, whatever the outcome) and turns them into device texts,
// and zero-fills the result areas. Run lets the lock go, asks the port policy about the port the
// call began with, makes a device object for this call only, and runs the operation; the
// lock is taken again to set iStatus and iReason from its DeviceResult and, on success only, to
// store the result texts. Inputs and areas are wiped when the frame goes, and so are the keys of
// the call's ring, which asks the object's key store at the first key the operation needs. A
// binding:
//
//   MethodFrame frame(*this, std::array{Text::cWorkKey, Text::cAccount},
//                     std::array{Delivery{Text::cEncryPtedPin, kPinBlockArea}});
//   return frame.Run<PinPadPort>(__func__, stop, [&](PinPadPort& pad) {
//     return pad.Operation(frame.Input(0), frame.Area<kPinBlockArea>(0), frame.Number(Number::iTimeOut));
//   });
class MethodFrame {
 public:
  static constexpr size_t kPortNameSize = 10;  // "COM-32768" and its terminator
  static constexpr size_t kMaxTexts = 2;
  static constexpr size_t kMaxResults = 2;
  static constexpr size_t kLargestArea = 150;  // a track text or a PIN block text

  template <size_t kConsumed = 0, size_t kDelivered = 0>
  explicit MethodFrame(PadObject& object, const std::array<Text, kConsumed>& consumed = {},
                       const std::array<Delivery, kDelivered>& delivered = {})
      : object_(object) {
    static_assert(kConsumed <= kMaxTexts && kDelivered <= kMaxResults, "a binding beyond the frame's capacity");
    Begin(consumed, delivered);
  }
  ~MethodFrame();
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  // Inputs as they were when the method began.
  int16_t Number(core::Number number) const { return numbers_[static_cast<size_t>(number)]; }
  const char* PortName() const { return portName_.data(); }
  // The consumed texts in the order the binding named them; never null.
  const char* Input(size_t index) const { return inputs_[index].CStr(); }
  // The pads' keys, for the operations that need one.
  KeyRing& Keys() { return keys_; }

  // The zero-filled area of the index-th delivery, of the size the binding gave it.
  template <size_t kSize>
  std::span<char, kSize> Area(size_t index) {
    static_assert(kSize <= kLargestArea);
    return std::span<char, kSize>(results_[index].area.data(), kSize);
  }

  // Runs operation(Device&) on a device object made for this call, with stop for its waits
  // (Device(SerialDevice&, std::stop_token)), and publishes its result. Nothing is exchanged
  // when an input could not be converted, the device object could not be made, or the port
  // policy refuses the call; nor when stop was requested before: the call is then cancelled.
  // The support trace, when switched on, records the call under the method's name (the binding
  // passes its __func__), and names a key the operation found missing.
  template <typename Device, typename Operation>
  MethodOutcome Run(std::string_view method, const std::stop_token& stop, Operation&& operation) {
    if (unprepared_ != Reason::kNone) return Refuse(MethodOutcome::kNotPrepared, unprepared_);
    CallTrace trace(method, PortName());
    if (const Permission permission = AskPortPolicy(); !permission.permitted) {
      trace.Refused(permission.rule, &object_.refusedCalls_);
      return Refuse(MethodOutcome::kPortRefused, Reason::kNotPermitted);
    }
    DeviceResult result = DeviceResult::Failure(Reason::kCancelled);
    if (!stop.stop_requested()) {
      std::unique_ptr<SerialDevice> serial = MakeDevice();
      if (!serial) return Refuse(MethodOutcome::kNotPrepared, Reason::kInternal);
      const std::unique_ptr<SerialDevice> watched = trace.Watch(std::move(serial));
      Device device(*watched, stop);
      result = std::forward<Operation>(operation)(device);
    }
    trace.Finish(result, &object_.refusedCalls_, keys_.Missing());
    return Publish(result);
  }

 private:
  struct Result {
    std::optional<Text> property;
    std::optional<core::Number> length;
    size_t size = 0;
    std::array<char, kLargestArea> area{};
  };

  void Begin(std::span<const Text> consumed, std::span<const Delivery> delivered);
  std::unique_ptr<SerialDevice> MakeDevice() const;
  Permission AskPortPolicy() const;
  // Converts every result area, then takes the lock to publish: the results stay as they were
  // unless all of them can be delivered (a result that can't be converted fails the call).
  MethodOutcome Publish(const DeviceResult& result);
  MethodOutcome Refuse(MethodOutcome outcome, Reason why);

  PadObject& object_;
  std::array<int16_t, kNumberCount> numbers_{};
  std::array<char, kPortNameSize> portName_{};
  Reason unprepared_ = Reason::kNone;  // why an input could not be taken, if one could not
  std::array<SecretText, kMaxTexts> inputs_;
  std::array<Result, kMaxResults> results_;
  KeyRing keys_{object_.keys_};
};

}  // namespace torvadex::core
