// The card reader port through the system's serial driver against the simulated card
// reader/writer on a real pseudo-terminal. Waits are bounded, never asserted as speeds.
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "serial/serial_device.h"
#include "sim/hex_bytes.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/support/scoped_environment.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::kTrackAreaSize;
using torvadex::MakeSystemSerialDevice;
using torvadex::sim::FormatHexBytes;
using torvadex::sim::LineEventKind;
using torvadex::sim::ParseScenario;
using torvadex::sim::PtyPair;
using torvadex::sim::RunnerOptions;
using torvadex::sim::RunResult;
using torvadex::sim::ScenarioRunner;
using torvadex::testing::ScopedEnvironment;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using Track = std::array<char, kTrackAreaSize>;

constexpr char kPort[] = "COM8";
constexpr char kPortVariable[] = "TORVADEX_COM8";
// The run lingers longer than the control waits for a silent device, so it hears the reset.
constexpr RunnerOptions kRun = {.expectTimeoutMs = 5'000, .lingerMs = 1'500, .maxRunMs = 30'000};
constexpr auto kDrainLimit = std::chrono::seconds(2);
constexpr auto kSettle = std::chrono::milliseconds(50);
// How far past its tries a failed wait may end on a loaded machine before it counts as hanging.
constexpr auto kLateTolerance = std::chrono::milliseconds(700);

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string Hex(const std::string& text) { return FormatHexBytes(B(text)); }

// A simulated reader on a fresh pty, reached by the driver as kPort.
class SimulatedReader {
 public:
  explicit SimulatedReader(const std::string& modelArgs)
      : port_(kPortVariable, pair_.SlavePath()), runner_(pair_, ParseScenario("model cardreader " + modelArgs), kRun) {
    runner_.Start();
  }
  // Lets the device side take every byte sent to it before the next operation opens the port.
  // The purge at open also throws away, on a pseudo-terminal, what the other side has not taken
  // yet, and a byte just written can sit in the kernel's hand-over buffer where FIONREAD does not
  // show it; so the line gets a moment to settle before the queue is checked. A real line has
  // sent its bytes when the write returns.
  void Drain() {
    const auto deadline = Clock::now() + kDrainLimit;
    std::this_thread::sleep_for(kSettle);
    int waiting = 0;
    while (::ioctl(pair_.MasterFd(), FIONREAD, &waiting) == 0 && waiting > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 0);
  }
  // Everything the device received in the run, as hex text for readable failures.
  std::string Received() {
    const RunResult result = runner_.Wait();
    EXPECT_TRUE(result.succeeded) << result.reason;
    return FormatHexBytes(result.transcript.Bytes(LineEventKind::kReceived));
  }

 private:
  PtyPair pair_;
  ScopedEnvironment port_;
  ScenarioRunner runner_;
};

TEST(CardReaderOnPty, ReadsACardWritesItAndReadsItBack) {
  SimulatedReader reader("track2=6200000000000001=4912 track3=99=123 swipe=50");
  const auto device = MakeSystemSerialDevice();
  CardReaderPort port(*device);
  Track track2{};
  Track track3{};

  ASSERT_EQ(port.ReadTracks(0, 0, track2, track3, kPort, 3), 0);
  EXPECT_STREQ(track2.data(), "6200000000000001=4912");
  EXPECT_STREQ(track3.data(), "99=123");

  reader.Drain();
  ASSERT_EQ(port.WriteTracks(1, "4000123412341234=2612", "77=88", kPort, 3), 0);
  reader.Drain();

  ASSERT_EQ(port.ReadTracks(1, 1, track2, track3, kPort, 3), 0);
  EXPECT_STREQ(track2.data(), "4000123412341234=2612");
  EXPECT_STREQ(track3.data(), "77=88");
  reader.Drain();
  ASSERT_EQ(port.ReadTracks(3, 0, track2, track3, kPort, 3), 0);
  EXPECT_STREQ(track2.data(), "");
  EXPECT_STREQ(track3.data(), "77=88");

  EXPECT_EQ(reader.Received(), Hex("\x1bM\x1b" "B]"
                                 "\x1bO\x1bt" "4000123412341234=2612A77=88\x1d\x1b\\\x1bj\x1b" "0"
                                 "\x1bO\x1b" "B]"
                                 "\x1bM\x1bT]"));
}

// The failure paths end within the tries they were given and leave the device reset where the
// protocol asks for it.
TEST(CardReaderOnPty, DeviceFaultsFailTheOperation) {
  struct Case {
    const char* name;
    std::string modelArgs;
    std::function<int(CardReaderPort&)> operation;
    Bytes received;
    std::chrono::milliseconds atLeast;
  };
  const auto read2 = [](CardReaderPort& port) {
    Track track2{};
    Track track3{};
    return port.ReadTracks(2, 0, track2, track3, kPort, 1);
  };
  const auto write = [](CardReaderPort& port) { return port.WriteTracks(0, "12", "", kPort, 1); };
  const std::vector<Case> cases = {
      {"silent reader", "fault=silence", read2, B("\x1bM\x1b]\x1b" "0"), std::chrono::milliseconds(1000)},
      {"track not on the card", "track2= swipe=0", read2, B("\x1bM\x1b]\x1bj"), std::chrono::milliseconds(0)},
      {"write refused", "fault=q swipe=0", write, B("\x1bM\x1bt" "12\x1d\x1b\\\x1bj\x1b" "0"),
       std::chrono::milliseconds(0)},
      {"silent writer", "fault=silence", write, B("\x1bM\x1bt" "12\x1d\x1b\\\x1bj\x1b" "0"),
       std::chrono::milliseconds(1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedReader reader(c.modelArgs);
    const auto device = MakeSystemSerialDevice();
    CardReaderPort port(*device);
    const auto start = Clock::now();
    EXPECT_EQ(c.operation(port), -1);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, c.atLeast);
    EXPECT_LE(elapsed, c.atLeast + kLateTolerance);
    EXPECT_EQ(reader.Received(), FormatHexBytes(c.received));
  }
}

}  // namespace
