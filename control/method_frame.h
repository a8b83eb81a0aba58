#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "control/ansi_text.h"
#include "control/text_property.h"
#include "serial/serial_device.h"

namespace torvadex {

// Values of iStatus after a method.
constexpr short STATUS_OK = 0;
constexpr short STATUS_FAILED = 22;

// Where a method gets the serial device its device object talks through.
using SerialDeviceFactory = std::unique_ptr<SerialDevice> (*)();

// The steps every automation method shares: the port name from iComPort, 8-bit copies of the
// texts the operation takes, zero-filled result areas, one device object for this call only,
// iStatus from the operation's result, result texts stored on success only, and the consumed
// text properties emptied on every path. A frame that is not permitted (the site lock refused
// the call) makes no device and ends as a failure. A method binds its operation in a few lines:
//
//   MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
//   const char* key = frame.Consume(cWorkKey_);
//   char* block = frame.Deliver(cEncryPtedPin_, kPinBlockArea);
//   return frame.Run<PinPadPort>([&](PinPadPort& pad) { return pad.Operation(key, block, ...); });
class MethodFrame {
 public:
  static constexpr size_t kPortNameSize = 10;  // "COM-32768" and its terminator
  static constexpr size_t kMaxTexts = 2;
  static constexpr size_t kMaxResults = 2;
  static constexpr size_t kLargestArea = 150;  // a track text or a PIN block text

  MethodFrame(short comPort, short& status, SerialDeviceFactory makeDevice, bool permitted);
  ~MethodFrame();
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  // "COM%d" of iComPort as a signed number, exactly as the device object is to open it.
  const char* PortName() const { return portName_.data(); }

  // The 8-bit copy of a text the operation takes (never null). The property reads as empty
  // once the method has ended, whatever the outcome.
  const char* Consume(TextProperty& property);

  // A zero-filled area of size bytes, terminator included, for one result text. After a
  // success its text replaces the property and, when given, its length goes to length.
  char* Deliver(TextProperty& property, size_t size, short* length = nullptr);

  // Runs operation(Device&) on a device object made for this call and sets the status from its
  // result (-1 failure). S_OK always, except when a text copy or the device could not be made
  // (E_OUTOFMEMORY or a conversion error, or E_UNEXPECTED for a binding beyond the frame's
  // capacity): then nothing is exchanged and iStatus reads STATUS_FAILED. A frame not permitted
  // exchanges nothing either, sets STATUS_FAILED and returns S_OK, as any failed call does.
  template <typename Device, typename Operation>
  HRESULT Run(Operation&& operation) {
    if (!permitted_) {
      status_ = STATUS_FAILED;
      return S_OK;
    }
    std::unique_ptr<SerialDevice> serial;
    const HRESULT prepared = FAILED(error_) ? error_ : MakeDevice(serial);
    if (FAILED(prepared)) {
      status_ = STATUS_FAILED;
      return prepared;
    }
    Device device(*serial);
    Complete(std::forward<Operation>(operation)(device));
    return S_OK;
  }

 private:
  struct Input {
    TextProperty* property = nullptr;
    AnsiText text;
  };
  struct Result {
    TextProperty* property = nullptr;
    short* length = nullptr;
    size_t size = 0;
    std::array<char, kLargestArea> area{};
  };

  HRESULT MakeDevice(std::unique_ptr<SerialDevice>& serial) const;
  void Complete(int result);

  std::array<char, kPortNameSize> portName_{};
  short& status_;
  SerialDeviceFactory makeDevice_;
  bool permitted_;
  HRESULT error_ = S_OK;
  std::array<Input, kMaxTexts> inputs_;
  size_t inputCount_ = 0;
  std::array<Result, kMaxResults> results_;
  size_t resultCount_ = 0;
  Result overflow_;  // handed out for a binding past the capacity; the call then fails
};

}  // namespace torvadex
