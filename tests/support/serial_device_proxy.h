#pragma once

#include <memory>

#include "serial/serial_device.h"

namespace torvadex::testing {

// One method call's device: it forwards to a device the test owns and watches, so every call of
// an object talks to the same scripted port.
class SerialDeviceProxy : public SerialDevice {
 public:
  explicit SerialDeviceProxy(SerialDevice& target) : target_(target) {}
  bool Open(const char* portName, int32_t baudRate) override { return target_.Open(portName, baudRate); }
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override {
    return target_.Write(data, length, timeoutMs);
  }
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override {
    return target_.Read(buffer, count, timeouts, stop);
  }
  bool Broken() const override { return target_.Broken(); }
  void Close() override { target_.Close(); }

 private:
  SerialDevice& target_;
};

// A device factory whose devices all forward to target.
inline auto ProxyFactory(SerialDevice& target) {
  return [&target]() -> std::unique_ptr<SerialDevice> { return std::make_unique<SerialDeviceProxy>(target); };
}

}  // namespace torvadex::testing
