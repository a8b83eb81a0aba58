#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <utility>

#include "control/ansi_text.h"
#include "control/text_property.h"
#include "serial/serial_device.h"
#include "trace/call_trace.h"

namespace torvadex {

// Values of iStatus after a method.
constexpr short STATUS_OK = 0;
constexpr short STATUS_FAILED = 22;

// Where a method gets the serial device its device object talks through.
using SerialDeviceFactory = std::unique_ptr<SerialDevice> (*)();

// Whether a call may open the COM port it names (the site lock's decision). It is asked without
// the property lock, since it may call into the host for the page's address.
using MethodGate = std::function<bool(short comPort)>;

// What a method frame works on: the object's property lock, the fields every method uses, the
// device seam, and the gate (empty: every call may run).
struct MethodContext {
  std::mutex& properties;
  const short& comPort;
  short& status;
  SerialDeviceFactory makeDevice;
  MethodGate permits;
};

// The steps every automation method shares: the port name from iComPort, 8-bit copies of the
// texts the operation takes, zero-filled result areas, one device object for this call only,
// iStatus from the operation's result, result texts stored on success only, and the consumed
// text properties emptied on every path.
//
// The object may be called from several threads at once. The frame holds the property lock
// from its construction until Run starts the exchange, so everything a binding reads through
// the frame before Run is one consistent snapshot; Run lets the lock go for the exchange (a get
// from another thread answers at once during a long PIN entry) and takes it again only to
// publish iStatus and the results. A method binds its operation in a few lines:
//
//   MethodFrame frame(Context());
//   const short timeOut = frame.Read(iTimeOut_);
//   const char* key = frame.Consume(cWorkKey_);
//   char* block = frame.Deliver(cEncryPtedPin_, kPinBlockArea);
//   const char* port = frame.PortName();
//   return frame.Run<PinPadPort>([=](PinPadPort& pad) { return pad.Operation(key, block, port, timeOut); });
//
// The operation captures by value ([=]) only what the binding read: a property field named
// inside it would be read without the lock, and the build refuses that (implicit capture of
// this through [=] is an error under -Werror).
class MethodFrame {
 public:
  static constexpr size_t kPortNameSize = 10;  // "COM-32768" and its terminator
  static constexpr size_t kMaxTexts = 2;
  static constexpr size_t kMaxResults = 2;
  static constexpr size_t kLargestArea = 150;  // a track text or a PIN block text

  explicit MethodFrame(const MethodContext& context);
  ~MethodFrame();
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  // "COM%d" of iComPort as a signed number, exactly as the device object is to open it. It
  // lives as long as the frame.
  const char* PortName() const { return portName_.data(); }

  // The value of a number property as the method starts.
  short Read(const short& property) const { return property; }

  // The 8-bit copy of a text the operation takes (never null); the property reads as empty
  // from here on, whatever the outcome.
  const char* Consume(TextProperty& property);

  // A zero-filled area of size bytes, terminator included, for one result text. After a
  // success its text replaces the property and, when given, its length goes to length.
  char* Deliver(TextProperty& property, size_t size, short* length = nullptr);

  // Runs operation(Device&) on a device object made for this call and sets the status from its
  // result (-1 failure, and a result text that can't be turned into an automation string is
  // one too). S_OK always, except when a text copy or the device could not be made
  // (E_OUTOFMEMORY or a conversion error, or E_UNEXPECTED for a binding beyond the frame's
  // capacity): then nothing is exchanged and iStatus reads STATUS_FAILED. A call the gate
  // refuses exchanges nothing either and ends as a failure, with S_OK like any failed call.
  // The support trace, when switched on, records the call under the binding's name.
  template <typename Device, typename Operation>
  HRESULT Run(Operation&& operation, std::source_location binding = std::source_location::current()) {
    std::unique_ptr<SerialDevice> serial;
    const HRESULT prepared = FAILED(error_) ? error_ : MakeDevice(serial);
    if (FAILED(prepared)) {
      status_ = STATUS_FAILED;
      return prepared;
    }
    lock_.unlock();
    CallTrace trace(binding.function_name(), PortName());
    if (permits_ && !permits_(comPort_)) {
      trace.Finish(kOperationFailed, false);
      Complete(kOperationFailed);
      return S_OK;
    }
    int result = 0;
    {
      const std::unique_ptr<SerialDevice> watched = trace.Watch(std::move(serial));
      Device device(*watched);
      result = std::forward<Operation>(operation)(device);
    }
    trace.Finish(result);
    Complete(result);
    return S_OK;
  }

 private:
  struct Result {
    TextProperty* property = nullptr;
    short* length = nullptr;
    size_t size = 0;
    std::array<char, kLargestArea> area{};
  };

  static constexpr int kOperationFailed = -1;

  HRESULT MakeDevice(std::unique_ptr<SerialDevice>& serial) const;
  // Converts the result areas, then takes the lock again to publish.
  void Complete(int result);

  std::unique_lock<std::mutex> lock_;
  std::array<char, kPortNameSize> portName_{};
  short comPort_;
  short& status_;
  SerialDeviceFactory makeDevice_;
  MethodGate permits_;
  HRESULT error_ = S_OK;
  std::array<AnsiText, kMaxTexts> inputs_;
  size_t inputCount_ = 0;
  std::array<Result, kMaxResults> results_;
  size_t resultCount_ = 0;
  Result overflow_;  // handed out for a binding past the capacity; the call then fails
};

}  // namespace torvadex
