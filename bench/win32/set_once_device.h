#pragma once

#include "bench/win32/bare_port.h"
#include "serial/serial_device.h"

namespace torvadex::bench {

// The device classes' floor: their own exchange on the bare port, the read time-outs set once
// at the open and no write limit, so every call is the one Win32 call that moves the bytes.
// Only for a device that answers everything: a read never waits for a time-out here.
class SetOnceDevice : public SerialDevice {
 public:
  bool Open(const char* portName, int32_t baudRate) override;
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override;
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override;
  void Close() override { port_.Close(); }

 private:
  BarePort port_;
};

}  // namespace torvadex::bench
