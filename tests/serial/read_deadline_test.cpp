/*
 * Checks how long a reader may still wait, with no real clock: time points are offsets from one
 * fixed start. A deadline is built, told when bytes arrive, and asked for its wait in whole
 * milliseconds. In each pair of limits the first is the gap, which counts once a byte has arrived,
 * and the second the total.
 */
#include "serial/read_deadline.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using torvadex::ReadDeadline;
using torvadex::ReadTimeouts;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const ReadDeadline::Clock::time_point kStart{std::chrono::hours(1)};

ReadDeadline::Clock::time_point At(microseconds offset) { return kStart + offset; }

TEST(ReadDeadline, WaitsUntilTheEarlierOfTotalAndGap) {
  struct Case {
    const char* name;
    ReadTimeouts timeouts;
    std::vector<milliseconds> arrivals;
    milliseconds now;
    int expectWaitMs;
  };
  const std::vector<Case> cases = {
      {"silence, at the start", {1000, 2000}, {}, milliseconds(0), 2000},
      {"silence, later", {1000, 2000}, {}, milliseconds(1500), 500},
      {"silence, at the limit", {1000, 2000}, {}, milliseconds(2000), 0},
      {"silence, past the limit", {1000, 2000}, {}, milliseconds(2600), 0},
      {"gap after the first byte", {1000, 5000}, {milliseconds(200)}, milliseconds(200), 1000},
      {"gap running", {1000, 5000}, {milliseconds(200)}, milliseconds(700), 500},
      {"gap over", {1000, 5000}, {milliseconds(200)}, milliseconds(1200), 0},
      {"gap restarts with each byte", {1000, 5000}, {milliseconds(200), milliseconds(900)}, milliseconds(1200), 700},
      {"total ends a flowing read", {1000, 5000}, {milliseconds(4500)}, milliseconds(4500), 500},
      {"no total takes what waits", {1000, 0}, {}, milliseconds(0), 0},
      {"no total, even after a byte", {1000, 0}, {milliseconds(0)}, milliseconds(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadDeadline deadline(c.timeouts, kStart);
    for (milliseconds arrival : c.arrivals) deadline.BytesArrived(At(arrival));
    // With bytes at 200 and 900 the gap of 1000 ends at 1900, so 700 are left at 1200. After a
    // byte at 4500 the total of 5000 ends first and leaves 500.
    EXPECT_EQ(deadline.WaitMs(At(c.now)), c.expectWaitMs);
  }
}

TEST(ReadDeadline, RoundsPartMillisecondsUpSoAWaitReachesTheLimit) {
  ReadDeadline deadline({1000, 2}, kStart);
  // Of 2 ms, 1.5 are left; rounded down to 1, the wait would end before the limit.
  EXPECT_EQ(deadline.WaitMs(At(microseconds(500))), 2);
  EXPECT_EQ(deadline.WaitMs(At(microseconds(1999))), 1);
}

TEST(ReadDeadline, LongestLimitIsCappedToWhatPollTakes) {
  ReadDeadline deadline({1000, UINT32_MAX}, kStart);
  EXPECT_EQ(deadline.WaitMs(kStart), INT_MAX);
}

}  // namespace
