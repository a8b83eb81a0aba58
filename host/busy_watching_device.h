#pragma once

#include <atomic>
#include <memory>

#include "serial/port_busy.h"
#include "serial/serial_device.h"

namespace torvadex::host {

// Asks whether a port that failed to open is held by another program (PortHeldElsewhere).
using PortProbe = bool (*)(const char* portName);

// A serial device that notes when an open failed because another program holds the port.
class BusyWatchingDevice : public SerialDevice {
 public:
  BusyWatchingDevice(std::unique_ptr<SerialDevice> device, PortProbe heldElsewhere, std::atomic<bool>& busy)
      : device_(std::move(device)), heldElsewhere_(heldElsewhere), busy_(busy) {}

  bool Open(const char* portName, int32_t baudRate) override {
    const bool opened = device_->Open(portName, baudRate);
    if (!opened && heldElsewhere_(portName)) busy_ = true;
    return opened;
  }
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override {
    return device_->Write(data, length, timeoutMs);
  }
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override {
    return device_->Read(buffer, count, timeouts, stop);
  }
  bool Broken() const override { return device_->Broken(); }
  void Close() override { device_->Close(); }

 private:
  std::unique_ptr<SerialDevice> device_;
  const PortProbe heldElsewhere_;
  std::atomic<bool>& busy_;
};

}  // namespace torvadex::host
