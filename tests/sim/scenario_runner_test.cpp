#include "sim/scenario_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "sim/scenario_parser.h"
#include "tests/sim/pty_client.h"

namespace torvadex::sim {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::PtyClient;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr RunnerOptions kQuick = {.expectTimeoutMs = 2'000, .lingerMs = 100, .maxRunMs = 10'000, .stopFd = -1};
constexpr auto kReadWithin = 2s;
// Waits in these tests are bounded: a run that should end on its own must do so well before this.
constexpr auto kEndsWithin = 8s;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A run on a fresh pty pair, with the test playing the client on the port side.
class ScenarioRunnerTest : public ::testing::Test {
 protected:
  RunResult Play(const std::string& scenario, const RunnerOptions& options,
                 const std::function<void(PtyClient&)>& client) {
    PtyClient port(pair_.SlavePath());
    EXPECT_TRUE(port.IsOpen());
    ScenarioRunner runner(pair_, ParseScenario(scenario), options);
    runner.Start();
    client(port);
    return runner.Wait();
  }

  PtyPair pair_;
};

TEST_F(ScenarioRunnerTest, ExchangesBytesAndRecordsEveryOneInOrder) {
  const RunResult result = Play("expect 31 32\nsend 41 0D 0A 11 13 00; expect 33", kQuick, [](PtyClient& port) {
    port.Write({'1', '2'});
    EXPECT_EQ(port.Read(6, kReadWithin), (Bytes{0x41, 0x0D, 0x0A, 0x11, 0x13, 0x00}));
    port.Write({'3'});
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kReceived), (Bytes{'1', '2', '3'}));
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), (Bytes{0x41, 0x0D, 0x0A, 0x11, 0x13, 0x00}));
  const auto& events = result.transcript.events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, LineEventKind::kReceived);
  EXPECT_EQ(events.back().kind, LineEventKind::kReceived);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].atMs, events[i].atMs);
}

TEST_F(ScenarioRunnerTest, ExpectTakesBytesThatCameEarlyOrInPieces) {
  const RunResult early = Play("delay 200; expect 41 42 43", kQuick, [](PtyClient& port) { port.Write({'A', 'B', 'C'}); });
  EXPECT_TRUE(early.succeeded) << early.reason;

  const RunResult pieces = Play("expect 41 42 43; send 2E", kQuick, [](PtyClient& port) {
    port.Write({'A'});
    std::this_thread::sleep_for(50ms);
    port.Write({'B', 'C'});
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'.'});
  });
  EXPECT_TRUE(pieces.succeeded) << pieces.reason;
}

TEST_F(ScenarioRunnerTest, MismatchFailsAtOnceSendsNothingMoreAndKeepsRecording) {
  const RunResult result = Play("send 3E\nexpect 41 42; send 99", kQuick, [](PtyClient& port) {
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'>'});
    port.Write({'A', 'C'});
    std::this_thread::sleep_for(30ms);
    port.Write({'D'});  // after the failure, inside the linger time
    EXPECT_EQ(port.Read(1, 300ms), Bytes{});
  });
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.reason, "step 2 (expect, line 2): byte 2 of 2 was 43, expected 42");
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kReceived), (Bytes{'A', 'C', 'D'}));
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), Bytes{'>'});
}

TEST_F(ScenarioRunnerTest, ExpectGivesUpAfterItsTimeOut) {
  RunnerOptions options = kQuick;
  options.expectTimeoutMs = 300;
  const auto start = Clock::now();
  const RunResult result = Play("expect 41 42", options, [](PtyClient& port) { port.Write({'A'}); });
  const int64_t elapsed = MsSince(start);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.reason, "step 1 (expect, line 1): 1 of 2 bytes within 300 ms");
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, std::chrono::duration_cast<std::chrono::milliseconds>(kEndsWithin).count());
}

TEST_F(ScenarioRunnerTest, DelayHoldsBackWhatFollows) {
  const RunResult result = Play("send 41; delay 300; send 42", kQuick, [](PtyClient& port) {
    EXPECT_EQ(port.Read(2, kReadWithin), (Bytes{'A', 'B'}));
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  const auto& events = result.transcript.events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, Bytes{'A'});
  EXPECT_EQ(events[1].bytes, Bytes{'B'});
  EXPECT_GE(events[1].atMs - events[0].atMs, 300);
}

TEST_F(ScenarioRunnerTest, HangUpWaitsForWhatWasSentToBeReadAndEndsTheRun) {
  const RunResult result = Play("send 41 42; hangup", kQuick, [](PtyClient& port) {
    std::this_thread::sleep_for(150ms);  // a hang-up at once would throw the unread bytes away
    EXPECT_EQ(port.Read(2, kReadWithin), (Bytes{'A', 'B'}));
    EXPECT_TRUE(port.SeesHangUp(kReadWithin));
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  ASSERT_FALSE(result.transcript.events.empty());
  EXPECT_EQ(result.transcript.events.back().kind, LineEventKind::kHangUp);
  EXPECT_EQ(pair_.MasterFd(), -1);
}

TEST_F(ScenarioRunnerTest, ModelTakesOverWithTheBytesNotYetExpected) {
  const RunResult result = Play("expect 41; model echo", kQuick, [](PtyClient& port) {
    port.Write({'A', 'B'});
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'B'});
    port.Write({'C'});
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'C'});
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kReceived), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), (Bytes{'B', 'C'}));
}

TEST_F(ScenarioRunnerTest, ModelWaitsForItsFirstByteAndForItsDelayedAnswers) {
  // The linger time passes twice over before the client talks, and again while the answer is
  // still due: neither may end the run.
  const RunResult result = Play("model echo 300", kQuick, [](PtyClient& port) {
    std::this_thread::sleep_for(250ms);
    port.Write({'Z'});
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'Z'});
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), Bytes{'Z'});
}

// A model that sends on its own is woken by the runner at its times, with no byte arriving, and
// the run ends when it hangs up.
TEST_F(ScenarioRunnerTest, ModelThatSendsOnItsOwnIsWokenAtItsTimes) {
  const RunResult result = Play("model babble 3B for=300", kQuick, [](PtyClient& port) {
    port.Write({'A'});
    EXPECT_EQ(port.Read(1000, kReadWithin), Bytes(1000, ';'));
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  EXPECT_GE(result.transcript.Bytes(LineEventKind::kSent).size(), 1000u);
  ASSERT_FALSE(result.transcript.events.empty());
  EXPECT_EQ(result.transcript.events.back().kind, LineEventKind::kHangUp);
}

// A model that holds the line takes nothing from it: once the port side's writes have filled the
// pseudo-terminal, waiting makes no room, where a device that reads would empty it.
TEST_F(ScenarioRunnerTest, ModelThatHoldsTheLineTakesNoByte) {
  const UniqueFd port(::open(pair_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(port);
  RunnerOptions options = kQuick;
  options.maxRunMs = 1'000;
  ScenarioRunner runner(pair_, ParseScenario("model held"), options);
  runner.Start();
  const auto fill = [&] {
    const std::vector<uint8_t> block(512, 'x');
    size_t accepted = 0;
    for (ssize_t n; (n = ::write(port.get(), block.data(), block.size())) > 0;) accepted += static_cast<size_t>(n);
    return accepted;
  };
  const size_t first = fill();
  std::this_thread::sleep_for(300ms);
  const size_t second = fill();
  ASSERT_GT(first, 0u);
  // The kernel may still pass a little on between its own buffers; a reading device frees it all.
  EXPECT_LT(second, first / 2) << first << " bytes filled the line, then " << second << " more went";
  runner.Wait();
}

// A model that shows what the line offers models: it greets when it takes the line, says BYE and
// hangs up on 'H', answers 'D' late unless 'C' cancels that first, and breaks down on 'X'.
class ProbeModel : public DeviceModel {
 public:
  void OnStart(Line& line) override { line.Send(Bytes{'H', 'I'}); }
  void OnByte(uint8_t byte, Line& line) override {
    switch (byte) {
      case 'H':
        line.Send(Bytes{'B', 'Y', 'E'});
        line.HangUp();
        line.Send(Bytes{'!'});  // too late: nothing goes out after a hang-up
        break;
      case 'D':
        line.SendAfter(200, Bytes{'L'});
        break;
      case 'C':
        line.CancelPending();
        break;
      case 'X':
        throw std::runtime_error("no X");
      default:
        break;
    }
  }
};

std::unique_ptr<DeviceModel> MakeProbeModel(std::span<const std::string>) { return std::make_unique<ProbeModel>(); }

constexpr DeviceModelEntry kProbeModels[] = {{"probe", "probe", MakeProbeModel}};

class ModelRunTest : public ScenarioRunnerTest {
 protected:
  RunResult PlayProbe(const std::function<void(PtyClient&)>& client) {
    PtyClient port(pair_.SlavePath());
    ScenarioRunner runner(pair_, ParseScenario("model probe", kProbeModels), kQuick, kProbeModels);
    runner.Start();
    EXPECT_EQ(port.Read(2, kReadWithin), (Bytes{'H', 'I'}));
    client(port);
    return runner.Wait();
  }
};

TEST_F(ModelRunTest, ModelHangsUpAfterItsLastWordsAreRead) {
  const RunResult result = PlayProbe([](PtyClient& port) {
    port.Write({'H'});
    EXPECT_EQ(port.Read(4, kReadWithin), (Bytes{'B', 'Y', 'E'}));
    EXPECT_TRUE(port.SeesHangUp(kReadWithin));
  });
  EXPECT_TRUE(result.succeeded) << result.reason;
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), (Bytes{'H', 'I', 'B', 'Y', 'E'}));
  EXPECT_EQ(result.transcript.events.back().kind, LineEventKind::kHangUp);
}

TEST_F(ModelRunTest, CancelledAnswerNeverComes) {
  const RunResult result = PlayProbe([](PtyClient& port) {
    port.Write({'D'});
    EXPECT_EQ(port.Read(1, kReadWithin), Bytes{'L'});
    port.Write({'D', 'C'});
    EXPECT_EQ(port.Read(1, 500ms), Bytes{});
  });
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kSent), (Bytes{'H', 'I', 'L'}));
}

TEST_F(ModelRunTest, ModelFaultFailsTheRunAndRecordingGoesOn) {
  const RunResult result = PlayProbe([](PtyClient& port) {
    port.Write({'X'});
    std::this_thread::sleep_for(30ms);
    port.Write({'H'});  // no longer handed to the broken model
    EXPECT_EQ(port.Read(1, 300ms), Bytes{});
  });
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.reason, "the probe model failed: no X");
  EXPECT_EQ(result.transcript.Bytes(LineEventKind::kReceived), (Bytes{'X', 'H'}));
}

TEST_F(ScenarioRunnerTest, RunLimitEndsUnfinishedStepsAsFailed) {
  RunnerOptions options = kQuick;
  options.expectTimeoutMs = 30'000;
  options.maxRunMs = 300;
  const auto start = Clock::now();
  const RunResult result = Play("send 41; expect 42", options, [](PtyClient&) {});
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.reason, "step 2 (expect, line 1): the run reached its limit of 300 ms");
  EXPECT_LT(MsSince(start), std::chrono::duration_cast<std::chrono::milliseconds>(kEndsWithin).count());
}

// Stopped by its starter (a descriptor, as the simulator's ready file) or by Stop (a signal): a
// step still going fails the run, while steps done and a model's line count as good.
TEST_F(ScenarioRunnerTest, StopEndsTheRunGoodOnlyWhenItsStepsAreDone) {
  struct Case {
    const char* scenario;
    bool succeeds;
    const char* reason;
  };
  const Case cases[] = {
      {"expect 41", false, "step 1 (expect, line 1): the run was stopped"},
      {"send 41; delay 30000", false, "step 2 (delay, line 1): the run was stopped"},
      {"model pinpad", true, ""},
      {"send 41", true, ""},
  };
  for (const Case& c : cases) {
    for (const bool byDescriptor : {false, true}) {
      PtyPair pair;
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const UniqueFd stopRead(fds[0]);
      const UniqueFd stopWrite(fds[1]);
      RunnerOptions options = kQuick;
      options.expectTimeoutMs = 30'000;
      options.lingerMs = kStayUntilStopped;
      options.stopFd = stopRead.get();
      ScenarioRunner runner(pair, ParseScenario(c.scenario), options);
      const auto start = Clock::now();
      runner.Start();
      std::this_thread::sleep_for(300ms);  // past kQuick's linger time, which no longer ends it
      if (byDescriptor) {
        ASSERT_EQ(write(stopWrite.get(), "x", 1), 1);
      } else {
        runner.Stop();
      }
      const RunResult result = runner.Wait();
      EXPECT_EQ(result.succeeded, c.succeeds) << c.scenario;
      EXPECT_EQ(result.reason, c.reason) << c.scenario;
      EXPECT_GE(MsSince(start), 300) << c.scenario;
      EXPECT_LT(MsSince(start), std::chrono::duration_cast<std::chrono::milliseconds>(kEndsWithin).count());
    }
  }
}

TEST_F(ScenarioRunnerTest, DestroyingARunningRunnerDoesNotWaitForItsSteps) {
  const auto start = Clock::now();
  {
    ScenarioRunner runner(pair_, ParseScenario("delay 30000"), kQuick);
    runner.Start();
  }
  EXPECT_LT(MsSince(start), std::chrono::duration_cast<std::chrono::milliseconds>(kEndsWithin).count());
}

}  // namespace
}  // namespace torvadex::sim
