#pragma once

#include "base/unique_fd.h"
#include "serial/serial_device.h"

namespace torvadex {

// A terminal device through termios; nothing but a terminal is opened (OpenPortTerminal). The
// port is held exclusively (TIOCEXCL keeps other users out, flock() keeps out root, whom TIOCEXCL
// lets through), runs raw at 8N1 over its other settings, and is paced by poll(): no call spins,
// and a write waits while the device holds the line, up to its time-out. A read's stop reaches
// its poll() through an eventfd beside the port, so it ends the wait at once, where reads cut
// into slices would end it only at a slice's end and wake without cause all through a 20-second
// wait.
class PosixSerialDevice : public SerialDevice {
 public:
  PosixSerialDevice() = default;
  ~PosixSerialDevice() override;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  bool Open(const char* portName, int32_t baudRate) override;
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override;
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override;
  bool Broken() const override { return broken_; }
  void Close() override;

 private:
  UniqueFd port_;
  UniqueFd stopped_;     // readable once a read's stop was requested; one for each open
  bool broken_ = false;  // the last read ended at a hang-up or an error
};

}  // namespace torvadex
