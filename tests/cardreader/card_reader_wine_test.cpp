// The card reader port through the Win32 comm driver under Wine, against the simulated card
// reader/writer behind COM3. Waits are bounded, never asserted as speeds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "serial/serial_device.h"
#include "sim/hex_bytes.h"
#include "tests/support/simulated_device.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::kTrackAreaSize;
using torvadex::MakeSystemSerialDevice;
using torvadex::sim::FormatHexBytes;
using torvadex::testing::SimulatedDevice;
using Track = std::array<char, kTrackAreaSize>;

constexpr int kComPort = 3;
constexpr char kPort[] = "COM3";
// The run lingers longer than the control waits for a silent device, so it hears the reset.
constexpr SimulatedDevice::Options kRun = {.lingerMs = 1500, .maxSeconds = 60};
// Opening the port purges it, and on the simulator's pseudo-terminal that also throws away what
// the device has not taken yet; a real line has sent its bytes when the write returns. So the
// line gets a moment between two operations.
constexpr auto kSettle = std::chrono::milliseconds(150);

std::string Hex(const std::vector<uint8_t>& bytes) { return FormatHexBytes(bytes); }
std::string Hex(const std::string& text) { return Hex(std::vector<uint8_t>(text.begin(), text.end())); }

TEST(CardReaderUnderWine, ReadsACardWritesItAndReadsItBack) {
  SimulatedDevice device(kComPort, "model cardreader track2=6200000000000001=4912 track3=99=123 swipe=50", kRun);
  const auto serial = MakeSystemSerialDevice();
  CardReaderPort port(*serial);
  Track track2{};
  Track track3{};

  ASSERT_EQ(port.ReadTracks(0, 1, track2, track3, kPort, 3), 0);
  EXPECT_STREQ(track2.data(), "6200000000000001=4912");
  EXPECT_STREQ(track3.data(), "99=123");
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(port.WriteTracks(0, "", "4455", kPort, 3), 0);
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(port.ReadTracks(0, 0, track2, track3, kPort, 3), 0);
  EXPECT_STREQ(track2.data(), "6200000000000001=4912");
  EXPECT_STREQ(track3.data(), "4455");

  EXPECT_EQ(Hex(device.Transcript()), Hex(std::string("\x1bO\x1b" "B]"
                                                      "\x1bM\x1bt" "A4455\x1d\x1b\\\x1bj\x1b" "0"
                                                      "\x1bM\x1b" "B]")));
  EXPECT_TRUE(device.Succeeded()) << device.Reason();
}

TEST(CardReaderUnderWine, SilentReaderFailsTheReadAndIsReset) {
  SimulatedDevice device(kComPort, "model cardreader fault=silence", kRun);
  const auto serial = MakeSystemSerialDevice();
  CardReaderPort port(*serial);
  Track track2{};
  Track track3{};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.ReadTracks(2, 0, track2, track3, kPort, 1), -1);
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000 + 700));
  EXPECT_EQ(Hex(device.Transcript()), Hex(std::string("\x1bM\x1b]\x1b" "0")));
}

}  // namespace
