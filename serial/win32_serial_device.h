#pragma once

#include <optional>

#include "serial/serial_device.h"
#include "serial/win32_read_calls.h"
#include "win/unique_handles.h"

namespace torvadex {

// A COM port through the Windows communications interface: synchronous, unshared, no overlapped
// I/O, opened by its device path (\\.\COM<n>) and never created. A handle that is no
// communications device (a character device whose line settings can be read) is refused. After
// that the driver's answers to the settings calls are ignored; a port that rejects them keeps
// its own settings and stays usable.
class Win32SerialDevice : public SerialDevice {
 public:
  explicit Win32SerialDevice(const Win32ReadCalls& readCalls = SystemReadCalls()) : readCalls_(readCalls) {}
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

  bool Open(const char* portName, int32_t baudRate) override;
  size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) override;
  size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) override;
  bool Broken() const override { return broken_; }
  void Close() override;

 private:
  // Brings the port's time-outs to what change makes of those last applied, calling the driver
  // only when that differs: each of its calls costs about as much as a byte's read under Wine.
  template <typename Change>
  void EnsureTimeouts(Change change);

  const Win32ReadCalls& readCalls_;
  bool broken_ = false;  // the last ReadFile failed, where a silent line only times out
  UniqueFileHandle port_;
  uint32_t writeMsPerByte_ = 0;  // of the rate given to Open
  std::optional<COMMTIMEOUTS> appliedTimeouts_;  // empty until the first read or write of this handle
};

}  // namespace torvadex
