#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/members.h"
#include "core/secret_text.h"
#include "serial/serial_device.h"

namespace torvadex::core {

// Values of iStatus after a method.
inline constexpr int16_t kStatusOk = 0;
inline constexpr int16_t kStatusFailed = 22;

// Where a method gets the serial device its device object talks through: the system's driver,
// or a scripted port in tests.
using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;

// Which iComPort values a method may open. An empty function allows every port.
using PortPolicy = std::function<bool(int16_t comPort)>;

// How a method call ended, beyond what iStatus says.
enum class MethodOutcome {
  kExchanged,    // the method ran; iStatus and the result properties tell the rest
  kPortRefused,  // iComPort is outside the port policy: nothing opened or sent, iStatus 22
  kNotPrepared,  // no memory for the device object: nothing exchanged, iStatus 22
};

// The object behind both front ends (the automation control and the browser host), free of any
// platform type: 15 numbers and 11 texts with their initial values, and the eight methods with
// their rules (what each reads, consumes and sets). Texts are 8-bit; front ends convert at their
// edge.
//
// Safe to call from several threads: a per-object lock guards the properties. A method takes it
// to read its inputs and consume its texts, and again to publish its results, never while the
// device works, so a get during a 30-second PIN entry answers at once.
class PadObject {
 public:
  explicit PadObject(SerialDeviceFactory makeDevice, PortPolicy portAllowed = {});
  PadObject(const PadObject&) = delete;
  PadObject& operator=(const PadObject&) = delete;

  // No put checks a range: what a value means is the business of the method that reads it.
  int16_t Get(Number number) const;
  void Put(Number number, int16_t value);
  // A copy the caller owns; it wipes itself.
  SecretText Get(Text text) const;
  // Keeps the bytes before the first zero byte.
  void Put(Text text, std::string_view value);

  MethodOutcome Call(Method method);

  MethodOutcome ReadwebPin();
  MethodOutcome SelBpPort();
  MethodOutcome ReadWebMsr();
  MethodOutcome WriteWebMsr();
  MethodOutcome SendComData();
  MethodOutcome DownMKey();
  MethodOutcome Ansi98webGetDesKey();
  MethodOutcome ResetPinPad();

 private:
  friend class MethodFrame;

  mutable std::mutex lock_;
  std::array<int16_t, kNumberCount> numbers_{};
  std::array<SecretText, kTextCount> texts_;
  const SerialDeviceFactory makeDevice_;
  const PortPolicy portAllowed_;
};

}  // namespace torvadex::core
