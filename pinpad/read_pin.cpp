#include "secret/secure_wipe.h"
#include "pinpad/pin_pad_port.h"

namespace torvadex {
namespace {

// iEncryptType.
constexpr int kPlainMode0 = 0;
constexpr int kSessionDes = 1;
constexpr int kPlainMode2 = 2;
constexpr int kSessionTriple = 3;

}  // namespace

DeviceResult PinPadPort::ReadPin(KeyRing& keys, int encryptType, int commandForm, int padTimes, int pinLength, PinText pin,
                        const char* portName, int baudRate, int timeOut) {
  DeviceResult result = DeviceResult::Success();
  switch (encryptType) {
    case kPlainMode0:
      result = ReadPlainPin(commandForm, padTimes, pin, portName, baudRate, timeOut, PlainEntryMode::kMode0);
      break;
    case kPlainMode2:
      result = ReadPlainPin(commandForm, padTimes, pin, portName, baudRate, timeOut, PlainEntryMode::kMode2);
      break;
    case kSessionDes:
      result = ReadSessionPinDes(keys, pin, padTimes, pinLength, portName, baudRate, timeOut);
      break;
    case kSessionTriple:
      result = ReadSessionPinTriple(keys, pin, padTimes, pinLength, portName, baudRate, timeOut);
      break;
    default:
      // No entry of this kind: nothing is opened, and the PIN delivered is empty.
      return DeviceResult::Success();
  }
  if (!result.Succeeded()) SecureWipe(pin.data(), pin.size());
  return result;
}

}  // namespace torvadex
