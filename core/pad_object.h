#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "core/members.h"
#include "keys/key_store.h"
#include "secret/secret_text.h"
#include "serial/serial_device.h"
#include "trace/call_trace.h"

namespace torvadex::core {

// Values of iStatus after a method.
inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusFailed = 22;

// Where a method gets the serial device its device object talks through: the system's driver,
// or a scripted port in tests.
using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;

// A port policy's answer: permitted, or refused with the rule that refused in words (which policy
// value, and what it holds) for the support trace.
struct Permission {
  Permission(bool allowed) : permitted(allowed) {}  // NOLINT: a plain yes or no reads as one
  static Permission Refused(std::string rule) {
    Permission refused(false);
    refused.rule = std::move(rule);
    return refused;
  }
  explicit operator bool() const { return permitted; }
  bool permitted;
  std::string rule;
};

// Whether a call may open the COM port it began with. It is asked once per call and without
// the property lock, since a front end's answer may call into its host (which may call back into
// the object). An empty function allows every port.
using PortPolicy = std::function<Permission(int16_t comPort)>;

// How a front end's texts become the device's 8-bit texts and back. A front end may keep texts
// in a form of its own (the control keeps UTF-8, so that every character a script puts reads
// back) while the devices speak the terminal's code page. A conversion that fails answers false.
// Empty functions take the bytes as they are.
struct TextCodec {
  std::function<bool(std::string_view text, SecretText& device)> toDevice = {};
  std::function<bool(std::string_view device, SecretText& text)> fromDevice = {};
};

// iReason, beside iStatus: why the last method failed (a Reason), 0 after a success and before any
// call. It is no property of the 26: it has no put, and no property table lists it.
using ReasonValue = int16_t;

// How a method call ended, beyond what iStatus says.
enum class MethodOutcome {
  kExchanged,    // the method ran; iStatus and the result properties tell the rest
  kPortRefused,  // the port policy refused the call: nothing opened or sent, iStatus 22
  kNotPrepared,  // no memory, or an input the codec can't convert: nothing exchanged, iStatus 22
};

// The object behind both front ends (the automation control and the browser host), free of any
// platform type: 15 numbers and 11 texts with their initial values, and the eight methods with
// their rules (what each reads, consumes and sets). Texts are 8-bit; front ends convert at their
// edge.
//
// Safe to call from several threads: a per-object lock guards the properties. A method takes it
// to read its inputs and consume its texts, and again to publish its results, never while the
// device works, so a get during a 30-second PIN entry answers at once.
//
// Call is the one place where a method's start and its outcome are both known.
//
// keys is where the methods that need one of the pads' keys find it, asked at each such call (a
// front end gives its build's store, a test a store of its own); it must outlive the object.
//
// A call can be stopped from another thread while it runs: the front end gives Call a token of a
// std::stop_source it keeps for that call and asks the source to stop (a page's cancel). The
// wait in progress then ends, the device gets the ending its method gives it when a wait runs
// out and nothing else, the port is let go, and the call publishes iStatus 22 and iReason 5,
// cancelled, leaving the results as they were; the object serves the next call as ever. A call
// stopped before it began opens nothing and sends nothing.
class PadObject {
 public:
  PadObject(SerialDeviceFactory makeDevice, const KeyStore& keys, PortPolicy portAllowed = {}, TextCodec codec = {});
  PadObject(const PadObject&) = delete;
  PadObject& operator=(const PadObject&) = delete;

  // No put checks a range: what a value means is the business of the method that reads it.
  int16_t Get(Number number) const;
  void Put(Number number, int16_t value);
  // A copy the caller owns; it wipes itself. Without memory for the copy it is empty.
  SecretText Get(Text text) const;
  // use(std::string_view) called with the text under the property lock, so a front end converts
  // it without a copy of its own; use must not call back into the object.
  template <typename Use>
  decltype(auto) Read(Text text, Use&& use) const {
    const std::lock_guard<std::mutex> held(lock_);
    return std::forward<Use>(use)(texts_[static_cast<size_t>(text)].View());
  }
  // Keeps the bytes before the first zero byte; without memory for them the property is empty.
  void Put(Text text, std::string_view value);
  // Takes the text over without a copy; the one it replaces is wiped.
  void Put(Text text, SecretText value);
  // Set with iStatus whenever a method publishes its outcome.
  ReasonValue LastReason() const;

  MethodOutcome Call(Method method, const std::stop_token& stop = {});

 private:
  friend class MethodFrame;

  MethodOutcome ReadwebPin(const std::stop_token& stop);
  MethodOutcome SelBpPort(const std::stop_token& stop);
  MethodOutcome ReadWebMsr(const std::stop_token& stop);
  MethodOutcome WriteWebMsr(const std::stop_token& stop);
  MethodOutcome SendComData(const std::stop_token& stop);
  MethodOutcome DownMKey(const std::stop_token& stop);
  MethodOutcome Ansi98webGetDesKey(const std::stop_token& stop);
  MethodOutcome ResetPinPad(const std::stop_token& stop);

  mutable std::mutex lock_;
  std::array<int16_t, kNumberCount> numbers_{};
  std::array<SecretText, kTextCount> texts_;
  ReasonValue reason_ = 0;
  const SerialDeviceFactory makeDevice_;
  const KeyStore& keys_;
  const PortPolicy portAllowed_;
  const TextCodec codec_;
  RefusedCalls refusedCalls_;  // for the trace: a page refused without end fills none
};

}  // namespace torvadex::core
