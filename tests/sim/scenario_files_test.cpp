// The example scenario files in sim/scenarios, played on a pty as a page's calls meet them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/sim/pty_client.h"

namespace torvadex::sim {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::PtyClient;
namespace fs = std::filesystem;

// Nothing stops these runs from outside, hence no stop descriptor. A run ends by itself or at the
// limit of 30 seconds.
constexpr RunnerOptions kRun = {.expectTimeoutMs = 5'000, .lingerMs = 300, .maxRunMs = 30'000, .stopFd = -1};
constexpr auto kReadWithin = 5s;
constexpr auto kNothingWithin = 700ms;  // well past when a pad would have answered

const fs::path kScenarios = TORVADEX_SCENARIOS_DIR;
const Bytes kReset = {0x1B, 'R', '\r', '\n'};
constexpr uint8_t kAck = 0xAA;

// Binary mode keeps the line ends as they stand in the file. A file that cannot be opened gives an
// empty string, which ParseScenario refuses as having no steps.
std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The port is opened before Start, so the line has its client from the first step on. The client
// function runs between Start and Wait and has to return before the result can be collected, so
// its own reads must be bounded.
RunResult Play(const std::string& file, const std::function<void(PtyClient&)>& client) {
  PtyPair pair;
  PtyClient port(pair.SlavePath());
  EXPECT_TRUE(port.IsOpen());
  ScenarioRunner runner(pair, ParseScenario(FileText(kScenarios / file)), kRun);
  runner.Start();
  client(port);
  return runner.Wait();
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ScenarioFilesTest, EveryExampleIsAScenario) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kScenarios)) {
    if (entry.path().extension() != ".scenario") continue;
    ++files;
    EXPECT_NO_THROW(ParseScenario(FileText(entry.path()))) << entry.path();
  }
  // Without this, a directory with no scenario files would pass, as the loop would check nothing.
  EXPECT_GT(files, 0);
}

// The pad acknowledges its first reset; the file decides what becomes of the second answer.
TEST(ScenarioFilesTest, EachFaultComesAtTheAnswerItNames) {
  struct Case {
    const char* file;
    // What the pad sends after the second reset; empty means no byte at all.
    Bytes second;
    bool hangsUp;
  };
  const Case cases[] = {
      {"fault_silence.scenario", {}, false},
      {"fault_refused.scenario", {0x55}, false},
      {"fault_abort.scenario", {'O'}, false},
      {"fault_garbage.scenario", {0xFF, 0x00, 0xFE}, false},
      {"fault_hangup.scenario", {}, true},
  };
  for (const Case& c : cases) {
    const RunResult result = Play(c.file, [&](PtyClient& port) {
      port.Write(kReset);
      // The first answer is read before the second reset goes out, so the two answers cannot run
      // together.
      EXPECT_EQ(port.Read(1, kReadWithin), Bytes{kAck}) << c.file;
      port.Write(kReset);
      // Asks for one byte more than it expects, to catch a surplus one. For fault_garbage that is
      // four bytes where three must come, so the read waits out its 700 ms. With a hang-up it can
      // end sooner.
      EXPECT_EQ(port.Read(c.second.size() + 1, kNothingWithin), c.second) << c.file;
      if (c.hangsUp) {
        EXPECT_TRUE(port.SeesHangUp(kReadWithin)) << c.file;
      }
    });
    EXPECT_TRUE(result.succeeded) << c.file << ": " << result.reason;
    // Works both ways: a hang-up must be the last event where the case names one, and must not be
    // where it does not. The test for empty keeps back() off an empty list.
    EXPECT_EQ(!result.transcript.events.empty() && result.transcript.events.back().kind == LineEventKind::kHangUp,
              c.hangsUp)
        << c.file;
  }
}

TEST(ScenarioFilesTest, PacedLineSendsATrackAtItsSpeed) {
  const Bytes track = Text(";1234567890123456=4912101?\x1c");
  const RunResult result = Play("fault_paced.scenario", [&](PtyClient& port) {
    port.Write({0x1B, ']'});
    EXPECT_EQ(port.Read(track.size(), kReadWithin), track);
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  const auto sent = result.transcript.Bytes(LineEventKind::kSent);
  EXPECT_EQ(sent, track);
  // Measures from the first sent event to the last, with -1 standing for none seen yet. A track
  // sent in one piece would give 0 and fall short of 26 * 8 = 208 ms.
  int64_t first = -1, last = -1;
  for (const LineEvent& event : result.transcript.events) {
    if (event.kind != LineEventKind::kSent) continue;
    if (first < 0) first = event.atMs;
    last = event.atMs;
  }
  // 27 bytes at 1200 baud: 26 gaps of 8.3 ms after the first.
  EXPECT_GE(last - first, 26 * 8);
}

TEST(ScenarioFilesTest, GarbageInTheMiddleOfAnExchange) {
  const RunResult result = Play("fault_mid_exchange.scenario", [](PtyClient& port) {
    port.Write(kReset);
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{kAck});
    port.Write({0x1B, 'I'});
    // The two FF bytes stand between 2 and 3, inside the answer, and the bytes around them still
    // arrive in order up to the closing 03.
    EXPECT_EQ(port.Read(8, kReadWithin), (Bytes{0x02, '1', '2', 0xFF, 0xFF, '3', '4', 0x03}));
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
}

// Each read takes the next swipe: unreadable, the test card late, then the next customer's card.
TEST(ScenarioFilesTest, TwoCustomersAtTheReader) {
  const Bytes readTrack2 = {0x1B, ']'};
  const RunResult result = Play("two_customers_reader.scenario", [&](PtyClient& port) {
    // The first string is split after \x1b because E is a hexadecimal digit, and "\x1bE" would be
    // read as one longer escape.
    for (const std::string answer : {"\x1b" "E\x1c", ";1234567890123456=4912101?\x1c", ";6200112233445566=2612101?\x1c"}) {
      port.Write(readTrack2);
      // Waits for each answer in full before the next request, up to 5 seconds, which leaves room
      // for the card that comes late.
      EXPECT_EQ(port.Read(answer.size(), kReadWithin), Text(answer));
    }
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
}

// Each plain entry types the next key sequence: cancelled, then good, then the next customer.
TEST(ScenarioFilesTest, TwoCustomersAtThePad) {
  constexpr uint8_t kOpenEntry = 0x81;
  constexpr uint8_t kCloseEntry = 0x83;
  const RunResult result = Play("two_customers_pinpad.scenario", [&](PtyClient& port) {
    for (const std::string keys : {"12O", "97,2468\r", "1357\r"}) {
      port.Write({kOpenEntry});
      // The keys are read before the entry is closed, so closing cannot cut the sequence short and
      // the next opening starts on a fresh one.
      EXPECT_EQ(port.Read(keys.size(), kReadWithin), Text(keys));
      port.Write({kCloseEntry});
    }
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
}

}  // namespace
}  // namespace torvadex::sim
