#pragma once

#include <string>

#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/support/scoped_environment.h"

namespace torvadex::faults {

// The port the native runners' calls open, and the variable that maps it.
inline constexpr char kNativePort[] = "COM10";
inline constexpr char kNativePortVariable[] = "TORVADEX_COM10";

// A simulated device on a fresh pseudo-terminal, reached by the driver as kNativePort.
class SimulatedPort {
 public:
  SimulatedPort(const std::string& scenario, int lingerMs, int maxRunMs = 60'000)
      : variable_(kNativePortVariable, pair_.SlavePath()),
        runner_(pair_, sim::ParseScenario(scenario), {.expectTimeoutMs = 30'000, .lingerMs = lingerMs, .maxRunMs = maxRunMs}) {
    runner_.Start();
  }
  sim::RunResult Finish() { return runner_.Wait(); }
  sim::RunResult Stop() {
    runner_.Stop();
    return runner_.Wait();
  }

 private:
  sim::PtyPair pair_;
  testing::ScopedEnvironment variable_;
  sim::ScenarioRunner runner_;
};

}  // namespace torvadex::faults
