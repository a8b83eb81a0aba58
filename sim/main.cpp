// torvadex-sim: a simulated serial device on a pseudo-terminal, for tests and for trying page
// scripts without hardware. It prints only its help and its errors; what passed on the line goes
// to the transcript file alone.
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "sim/atomic_file.h"
#include "sim/command_line.h"
#include "sim/decoded_transcript.h"
#include "sim/port_link.h"
#include "sim/pty_pair.h"
#include "sim/removal_watch.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "sim/transcript_text.h"

namespace {

using namespace torvadex::sim;

constexpr int kExitHeld = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kMsPerSecond = 1000;

std::atomic<ScenarioRunner*> gRunner{nullptr};  // the run an interrupt ends early, with its transcript

void StopOnSignal(int) {
  if (ScenarioRunner* runner = gRunner.load()) runner->Stop();  // only a write(2) to its pipe
}

int Complain(const std::string& what) {
  std::cerr << "torvadex-sim: " << what << "\nTry 'torvadex-sim --help'.\n";
  return kExitUsage;
}

// A run that could not begin still leaves a transcript, so that a starter watching for the
// file learns why at once.
int GiveUp(const SimOptions& options, const std::string& what) {
  try {
    WriteFileAtomically(options.transcript, FormatTranscript({.succeeded = false, .reason = what, .transcript = {}}));
  } catch (const std::system_error&) {
    // The complaint below says what went wrong first.
  }
  return Complain(what);
}

std::string ScenarioText(const SimOptions& options) {
  if (options.scenarioFile.empty()) return options.scenario;
  std::ifstream file(options.scenarioFile, std::ios::binary);
  if (!file) throw UsageError("cannot read the scenario file " + options.scenarioFile);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Plays the scenario on a fresh pty reached through the link. The device and its link are gone
// when this returns, so a client that sees the transcript finds the port closed.
RunResult Play(const SimOptions& options, const Scenario& scenario) {
  PtyPair pair;
  const PortLink link(options.link, pair.SlavePath());
  std::optional<RemovalWatch> readyWatch;
  if (!options.ready.empty()) {
    WriteFileAtomically(options.ready, pair.SlavePath() + "\n");
    readyWatch.emplace(options.ready);
  }
  ScenarioRunner runner(pair, scenario,
                        {.lingerMs = options.lingerMs,
                         .maxRunMs = options.maxSeconds * kMsPerSecond,
                         .stopFd = readyWatch ? readyWatch->Fd() : -1});
  gRunner = &runner;
  runner.Start();
  RunResult result = runner.Wait();
  gRunner = nullptr;
  return result;
}

int Simulate(const SimOptions& options) {
  const Scenario scenario = ParseScenario(ScenarioText(options));
  const RunResult result = Play(options, scenario);
  // Starters wait for the transcript, so the decoded one is in place before it.
  if (!options.decodedTranscript.empty()) {
    WriteFileAtomically(options.decodedTranscript, FormatDecodedTranscript(result, ProtocolOf(scenario)));
  }
  WriteFileAtomically(options.transcript, FormatTranscript(result));
  return result.succeeded ? kExitHeld : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  SimOptions options;
  try {
    options = ParseCommandLine(args);
  } catch (const UsageError& error) {
    return Complain(error.what());
  }
  if (options.help) {
    std::cout << HelpText();
    return kExitHeld;
  }
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  try {
    return Simulate(options);
  } catch (const UsageError& error) {
    return GiveUp(options, error.what());
  } catch (const ScenarioError& error) {
    return GiveUp(options, "scenario " + std::string(error.what()));
  } catch (const std::system_error& error) {
    return GiveUp(options, error.what());
  }
}
