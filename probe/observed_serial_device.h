#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/serial_device.h"

namespace torvadex::probe {

// Passes everything to the system's device and remembers whether the port opened and how many
// bytes came back, so that a check can tell a port that can't be opened, a silent one and one
// that answered something else apart, while the device classes speak the protocol.
class ObservedSerialDevice : public SerialDevice {
 public:
  explicit ObservedSerialDevice(SerialDevice& device) : device_(device) {}

  bool Open(const char* portName, int32_t baudRate) override {
    opened_ = device_.Open(portName, baudRate);
    return opened_;
  }
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override {
    return device_.Write(data, length, timeoutMs);
  }
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override {
    const size_t received = device_.Read(buffer, count, timeouts, stop);
    received_ += received;
    return received;
  }
  void Close() override { device_.Close(); }

  bool Opened() const { return opened_; }
  size_t Received() const { return received_; }

 private:
  SerialDevice& device_;
  bool opened_ = false;
  size_t received_ = 0;
};

}  // namespace torvadex::probe
