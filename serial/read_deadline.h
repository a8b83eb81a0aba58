#pragma once

#include <chrono>

#include "serial/serial_device.h"

namespace torvadex {

// The limits of one read, kept apart from the I/O: the read ends totalMs after it began and,
// once a byte has arrived, also when intervalMs pass without another. A total of 0 allows no
// wait at all: the read takes what is already there.
class ReadDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  ReadDeadline(ReadTimeouts timeouts, Clock::time_point start);

  // Restarts the gap limit: bytes came at this moment.
  void BytesArrived(Clock::time_point now);

  // How long to wait for the next byte, in whole milliseconds rounded up so that a wait of this
  // length reaches the limit; 0 once a limit has passed. Capped at what poll() takes.
  int WaitMs(Clock::time_point now) const;

 private:
  Clock::time_point total_;
  Clock::time_point gap_;
  std::chrono::milliseconds interval_;
};

}  // namespace torvadex
