#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace torvadex {

// Read time-outs in milliseconds, as the link applies them before every read.
struct ReadTimeouts {
  uint32_t intervalMs;  // longest gap between two bytes once the first has arrived
  uint32_t totalMs;     // limit of the whole read; 0 takes what is already waiting and never waits

  bool operator==(const ReadTimeouts&) const = default;
};

// The operating-system seam below SerialLink: one port at a time, bytes in and out, nothing else.
// SerialLink keeps every rule of the link (not-open state, counts, tries); an implementation only
// talks to its platform (Win32 comm API, termios, or a script in tests).
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the named port for exclusive reading and writing, sets the baud rate and 8 data bits,
  // no parity, one stop bit over the port's other settings (a rate the port refuses leaves the
  // previous one), and purges the receive buffer: what the device sent before the open. The
  // previous call's last bytes still on their way out are left to go. False when the port can't
  // be opened.
  virtual bool Open(const char* portName, int32_t baudRate) = 0;

  // One synchronous write that gives up once timeoutMs (at least 1) have passed, so that a line
  // held for good by flow control, or a device that stopped taking bytes, can't block it
  // forever; returns the count the driver reports written. No stop cuts it short: a command
  // that went out half would leave the device in the middle of it.
  virtual size_t Write(const uint8_t* data, size_t length, uint32_t timeoutMs) = 0;

  // One synchronous read of up to count bytes; returns the count received. It ends when count
  // bytes have arrived, when totalMs have passed since it began, or, after the first byte, when
  // intervalMs pass without another; and, when stop can be requested, soon after it is (at once
  // when it already was) with what has arrived, however long its limits would still let it wait.
  // stop may be requested from any thread.
  virtual size_t Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) = 0;

  // Whether the port failed under the last read (hang-up, read error) rather than stayed silent:
  // a driver that can't tell answers false.
  virtual bool Broken() const { return false; }

  // Releases the port; nothing on a device that is not open.
  virtual void Close() = 0;
};

// The platform's own device: the Win32 comm API on Windows, termios elsewhere.
std::unique_ptr<SerialDevice> MakeSystemSerialDevice();

}  // namespace torvadex
