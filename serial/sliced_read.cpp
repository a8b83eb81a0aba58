#include "serial/sliced_read.h"

#include <algorithm>

namespace torvadex {

size_t ReadInSlices(SerialDevice& once, uint8_t* buffer, size_t count, ReadTimeouts timeouts,
                    const std::stop_token& stop, const std::function<ReadDeadline::Clock::time_point()>& now) {
  const std::stop_token noStop;
  ReadDeadline deadline(timeouts, now());
  size_t received = 0;
  while (received < count && !stop.stop_requested()) {
    const auto waitMs = static_cast<uint32_t>(deadline.WaitMs(now()));
    // The gap limit is the deadline's business: within a slice it would start again.
    const ReadTimeouts slice{timeouts.intervalMs, std::min(waitMs, kStopSliceMs)};
    if (once.Read(buffer + received, 1, slice, noStop) == 1) {
      ++received;
      deadline.BytesArrived(now());
    } else if (waitMs == 0 || once.Broken()) {
      break;
    }
  }
  return received;
}

}  // namespace torvadex
