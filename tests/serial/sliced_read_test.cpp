// The read in slices of a driver whose own wait nothing ends from another thread, against the
// scripted port and its virtual clock: the read's limits hold across the slices as for one read,
// no slice is longer than the stop may wait, and a stop ends the read at the end of its slice.
#include "serial/sliced_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::kStopSliceMs;
using torvadex::ReadDeadline;
using torvadex::ReadInSlices;
using torvadex::ReadTimeouts;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::ScriptedSerialDevice;

// Longer than one slice, so no single slice can run out this gap: the read has to carry it from
// slice to slice.
constexpr uint32_t kGapMs = 1000;

// Puts the device's virtual milliseconds on the deadline's clock. The tests pass it to the read as
// its time source, so the limits are measured in the same time in which the device waits and the
// end times come out exact.
ReadDeadline::Clock::time_point VirtualNow(const ScriptedSerialDevice& device) {
  return ReadDeadline::Clock::time_point(std::chrono::milliseconds(device.NowMs()));
}

TEST(ReadInSlices, KeepsTheReadsLimitsAcrossItsSlices) {
  struct Case {
    const char* name;
    // Virtual arrival time in milliseconds, and the bytes that come then.
    std::vector<std::pair<uint64_t, Bytes>> arrivals;
    size_t count;
    uint32_t totalMs;
    // Empty where no stop is requested, so that only the limits or the full count end the read.
    std::optional<uint64_t> stopAtMs;
    Bytes expectBytes;
    uint64_t expectEndMs;
  };
  // The end times follow from slices of 100 ms that start anew after each byte. With a byte at 10,
  // slices end at 110, 210, 310 and 410, so a stop at 320 ends the read at 410. The gap counts
  // from the last byte, 170 + 1000 = 1170, unless the total comes first: 900 + 1000 would be 1900,
  // past 1500.
  const std::vector<Case> cases = {
      {"silence: the total, to the millisecond", {}, 1, 2550, {}, {}, 2550},
      {"a byte late in the total", {{2430, B("A")}}, 1, 2550, {}, B("A"), 2430},
      {"all bytes", {{10, B("AB")}, {900, B("C")}}, 3, 5000, {}, B("ABC"), 900},
      {"the gap after the last byte, across slices", {{40, B("A")}, {170, B("B")}}, 3, 5000, {}, B("AB"), 1170},
      {"a byte after the gap is not waited for", {{40, B("A")}, {4800, B("B")}}, 2, 5000, {}, B("A"), 1040},
      {"the total before the gap", {{40, B("A")}, {900, B("B")}}, 3, 1500, {}, B("AB"), 1500},
      {"a total of 0 takes what waits", {{0, B("AB")}, {1, B("C")}}, 3, 0, {}, B("AB"), 0},
      {"a stop ends it at the end of its slice", {{9000, B("A")}}, 1, 20000, 7250, {}, 7300},
      {"a stop after some bytes keeps them", {{10, B("A")}, {9000, B("B")}}, 2, 20000, 320, B("A"), 410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    for (const auto& [atMs, bytes] : c.arrivals) device.ArriveAt(atMs, bytes);
    std::stop_source source;
    if (c.stopAtMs) device.RequestStopAt(*c.stopAtMs, source);
    device.Open("COM1", 9600);

    Bytes buffer(c.count, 0);
    const size_t received = ReadInSlices(device, buffer.data(), c.count, ReadTimeouts{kGapMs, c.totalMs},
                                         source.get_token(), [&device] { return VirtualNow(device); });
    // Only the reported count is compared, so a read cut short must still report the bytes it
    // took.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received)), c.expectBytes);
    EXPECT_EQ(device.NowMs(), c.expectEndMs);
    for (const auto& read : device.Reads()) {
      EXPECT_EQ(read.count, 1u) << "a slice reads one byte, which it reports as it comes";
      // At most, not equal: a total of 2550 leaves just 50 ms for the last slice.
      EXPECT_LE(read.timeouts.totalMs, kStopSliceMs);
      EXPECT_EQ(read.timeouts.intervalMs, kGapMs);
    }
  }
}

TEST(ReadInSlices, AStopAlreadyRequestedReadsNothing) {
  ScriptedSerialDevice device;
  device.ArriveAt(0, B("A"));
  device.Open("COM1", 9600);
  std::stop_source source;
  // Requested before the call while a byte already waits, so the stop must be looked at before the
  // first slice, not only between slices.
  source.request_stop();
  uint8_t byte = 0;
  EXPECT_EQ(ReadInSlices(device, &byte, 1, ReadTimeouts{kGapMs, 5000}, source.get_token(),
                         [&device] { return VirtualNow(device); }),
            0u);
  // The count of 0 alone would not show that the driver was left untouched.
  EXPECT_TRUE(device.Reads().empty());
}

}  // namespace
