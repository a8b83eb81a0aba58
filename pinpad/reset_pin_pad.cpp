/*
 * Runs one pad reset over a link opened just for it.
 */
#include "pinpad/pin_pad_port.h"

namespace torvadex {

DeviceResult PinPadPort::ResetPinPad(const char* portName, int baudRate, int timeOut) {
  const OpenLink open(link_, portName, baudRate);
  return PadReset(timeOut);
}

}  // namespace torvadex
