// Benchmark of what the browser bridge adds to a method call (native build): ResetPinPad sent
// to the host's connection as the browser frames it, over pipes, with its answer of every
// property read back, against a bare relay over the same pipes (a thread that reads the frame,
// makes the call on the core's object and writes an answer of the same length), and against the
// call on the core's object alone; all three against one simulated PIN pad that answers at
// once. Rounds alternate so that machine noise falls on all alike.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "bench/rounds.h"
#include "core/pad_object.h"
#include "host/connection.h"
#include "host/message_framing.h"
#include "host/session.h"
#include "keys/public_test_keys.h"
#include "serial/serial_device.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"

namespace {

using torvadex::bench::Median;
using torvadex::bench::MicrosecondsPerCall;

constexpr int kComPort = 9;
constexpr char kPortVariable[] = "TORVADEX_COM9";
constexpr char kOrigin[] = "https://counter.bank.example";
constexpr char kPolicy[] = R"({"AllowedSites": ["https://counter.bank.example"]})";
constexpr char kSucceeded[] = R"("iStatus":0)";  // the answer's properties, in name order
constexpr int16_t kStatusSucceeded = 0;
constexpr int kRounds = 7;
constexpr int kCallsPerRound = 500;
constexpr size_t kNoBuffer = 1;  // as the host's standard streams: no buffer of their own

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Pipe {
  torvadex::UniqueFd read;
  torvadex::UniqueFd write;
};

Pipe MakePipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::exit(1);
  }
  return {torvadex::UniqueFd(ends[0]), torvadex::UniqueFd(ends[1])};
}

// One side of a connection over a pipe pair, unbuffered as the host's standard streams are. The
// file buffers own the descriptors from here on.
class PipeStreams {
 public:
  PipeStreams(torvadex::UniqueFd in, torvadex::UniqueFd out)
      : input_(in.release(), std::ios::in | std::ios::binary, kNoBuffer),
        output_(out.release(), std::ios::out | std::ios::binary, kNoBuffer) {}
  std::istream& In() { return in_; }
  std::ostream& Out() { return out_; }
  void CloseOutput() { output_.close(); }

 private:
  __gnu_cxx::stdio_filebuf<char> input_;
  __gnu_cxx::stdio_filebuf<char> output_;
  std::istream in_{&input_};
  std::ostream out_{&output_};
};

struct ConnectionPipes {
  Pipe toServer = MakePipe();
  Pipe toPage = MakePipe();
};

using Serve = std::function<void(std::istream& in, std::ostream& out)>;

// A page's connection to what serves it on a thread of its own, as the host process serves it
// until the browser closes the connection.
class PipeConnection {
 public:
  explicit PipeConnection(Serve serve) : PipeConnection(std::move(serve), ConnectionPipes{}) {}
  ~PipeConnection() {
    pageStreams_.CloseOutput();
    server_.join();
  }
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  // The answer to one message, as the page's side of the extension receives it; empty when the
  // connection ended instead.
  torvadex::WipedString Ask(const std::string& message) {
    torvadex::host::WriteFrame(pageStreams_.Out(), message);
    torvadex::host::Frame answer = torvadex::host::ReadFrame(pageStreams_.In());
    return answer.status == torvadex::host::FrameStatus::kMessage ? std::move(answer.body) : torvadex::WipedString();
  }

 private:
  PipeConnection(Serve serve, ConnectionPipes pipes)
      : serverStreams_(std::move(pipes.toServer.read), std::move(pipes.toPage.write)),
        pageStreams_(std::move(pipes.toPage.read), std::move(pipes.toServer.write)),
        server_([this, serve = std::move(serve)] { serve(serverStreams_.In(), serverStreams_.Out()); }) {}

  PipeStreams serverStreams_;
  PipeStreams pageStreams_;
  std::thread server_;
};

// The page's message that calls ResetPinPad on the port, with its put.
std::string ResetMessage(int id) {
  return "{\"id\": " + std::to_string(id) + ", \"put\": {\"iComPort\": " + std::to_string(kComPort) +
         "}, \"call\": \"ResetPinPad\"}";
}

bool Holds(const torvadex::WipedString& answer, std::string_view text) {
  return answer.find(text) != torvadex::WipedString::npos;
}

}  // namespace

int main() {
  torvadex::sim::PtyPair pty;
  setenv(kPortVariable, pty.SlavePath().c_str(), 1);
  torvadex::sim::ScenarioRunner pad(pty, torvadex::sim::ParseScenario("model pinpad"),
                                    {.lingerMs = torvadex::sim::kStayUntilStopped, .maxRunMs = 3'600'000});
  pad.Start();
  const auto makeDevice = [] { return torvadex::MakeSystemSerialDevice(); };

  torvadex::core::PadObject object(makeDevice, torvadex::PublicTestKeyStore());
  object.Put(torvadex::core::Number::iComPort, kComPort);
  const auto reset = [&] {
    object.Call(torvadex::core::Method::ResetPinPad);
    return object.Get(torvadex::core::Number::iStatus) == kStatusSucceeded;
  };

  torvadex::host::Session session(torvadex::host::ParsePolicy(kPolicy), makeDevice, [](const char*) { return false; });
  PipeConnection bridge([&](std::istream& in, std::ostream& out) {
    torvadex::host::Connection(in, out, session).Run();
  });
  if (!Holds(bridge.Ask(std::string(R"({"origin": ")") + kOrigin + "\"}"), R"("opened":true)")) {
    std::fprintf(stderr, "the host refused the page\n");
    return 1;
  }
  int id = 0;
  size_t answerLength = 0;
  const auto bridgeCall = [&] {
    const torvadex::WipedString answer = bridge.Ask(ResetMessage(++id));
    answerLength = answer.size();
    return Holds(answer, kSucceeded);
  };
  if (!bridgeCall()) {
    std::fprintf(stderr, "ResetPinPad failed through the host\n");
    return 1;
  }

  std::string relayAnswer(kSucceeded);
  relayAnswer.resize(std::max(answerLength, relayAnswer.size()), ' ');
  PipeConnection relay([&](std::istream& in, std::ostream& out) {
    while (torvadex::host::ReadFrame(in).status == torvadex::host::FrameStatus::kMessage) {
      reset();
      torvadex::host::WriteFrame(out, relayAnswer);
    }
  });
  const auto relayCall = [&] {
    return Holds(relay.Ask(ResetMessage(++id)), kSucceeded);
  };

  std::vector<double> bridgeUs;
  std::vector<double> relayUs;
  std::vector<double> coreUs;
  MicrosecondsPerCall(kCallsPerRound, bridgeCall);  // warm-up
  MicrosecondsPerCall(kCallsPerRound, relayCall);
  MicrosecondsPerCall(kCallsPerRound, reset);
  for (int round = 0; round < kRounds; ++round) {
    bridgeUs.push_back(MicrosecondsPerCall(kCallsPerRound, bridgeCall));
    relayUs.push_back(MicrosecondsPerCall(kCallsPerRound, relayCall));
    coreUs.push_back(MicrosecondsPerCall(kCallsPerRound, reset));
  }
  pad.Stop();

  std::printf("browser bridge benchmark%s\n",
              kSanitized ? " (sanitizer build: the bridge's share is inflated; build optimised without sanitizers)" : "");
  std::printf("ResetPinPad, %d rounds of %d calls, median per call:\n", kRounds, kCallsPerRound);
  std::printf("  through the host    %9.2f us\n", Median(bridgeUs));
  std::printf("  bare relay          %9.2f us\n", Median(relayUs));
  std::printf("  on the core         %9.2f us\n", Median(coreUs));
  std::printf("  ratio to the relay  %9.3f\n", Median(bridgeUs) / Median(relayUs));
  std::printf("  ratio to the core   %9.3f\n", Median(bridgeUs) / Median(coreUs));
  return 0;
}
