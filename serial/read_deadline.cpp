/*
 * Tracks a read's total and gap limits; the gap starts at the clock's maximum, so only the total
 * counts until bytes arrive.
 */
#include "serial/read_deadline.h"

#include <algorithm>
#include <limits>

namespace torvadex {

ReadDeadline::ReadDeadline(ReadTimeouts timeouts, Clock::time_point start)
    : total_(start + std::chrono::milliseconds(timeouts.totalMs)),
      gap_(Clock::time_point::max()),
      interval_(timeouts.intervalMs) {}

void ReadDeadline::BytesArrived(Clock::time_point now) { gap_ = now + interval_; }

int ReadDeadline::WaitMs(Clock::time_point now) const {
  const Clock::time_point end = std::min(total_, gap_);
  if (end <= now) return 0;
  // Rounding down would turn 0.4 ms left into 0, which means expired.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
  return static_cast<int>(std::min<decltype(left)>(left, std::numeric_limits<int>::max()));
}

}  // namespace torvadex
