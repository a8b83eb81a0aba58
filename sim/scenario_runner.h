#pragma once

#include <span>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "sim/device_models.h"
#include "sim/pty_pair.h"
#include "sim/scenario.h"
#include "sim/transcript.h"

namespace torvadex::sim {

// A linger time that never ends the run: it lasts until stopped or its time limit.
inline constexpr int kStayUntilStopped = -1;

struct RunnerOptions {
  int expectTimeoutMs = 30'000;  // the longest one expect step waits for its bytes
  int lingerMs = 500;            // quiet time on the line that ends a finished run, or kStayUntilStopped
  int maxRunMs = 120'000;        // the whole run, whatever happens on the line
  int stopFd = -1;               // when it becomes readable the run is stopped, as by Stop
};

struct RunResult {
  bool succeeded = false;  // every expectation held and every step ran
  std::string reason;      // why not, for the scenario's author; empty on success
  Transcript transcript;
};

// Plays a scenario on the device side of a pty pair in a thread of its own. The run ends when
// the steps are done and the line has been quiet for the linger time (a device model first
// waits for its first byte), at a hang-up, at the run's time limit, or when stopped. A run
// stopped once its steps are done succeeds unless one of them failed.
class ScenarioRunner {
 public:
  ScenarioRunner(PtyPair& pair, Scenario scenario, RunnerOptions options,
                 std::span<const DeviceModelEntry> models = DeviceModels());
  ~ScenarioRunner();  // stops a run still going and waits for its thread
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  void Start();
  // Waits for the run to end. Call once, after Start.
  RunResult Wait();
  // Ends the run at once; it fails only when a step was still going or had failed.
  void Stop();

 private:
  RunResult Run();

  PtyPair& pair_;
  Scenario scenario_;
  RunnerOptions options_;
  std::span<const DeviceModelEntry> models_;
  UniqueFd stopRead_;
  UniqueFd stopWrite_;
  RunResult result_;
  std::thread thread_;
};

}  // namespace torvadex::sim
