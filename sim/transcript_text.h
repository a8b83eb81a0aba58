#pragma once

#include <string>

#include "sim/scenario_runner.h"

namespace torvadex::sim {

// The transcript file of a run, one item per line:
//   result ok|failed
//   reason <text>               only when failed
//   received <hex bytes>        every byte from the port side, in order
//   sent <hex bytes>            every byte to the port side, in order
//   rx|tx <ms> <hex bytes>      each chunk as it passed, with its time since the run began
//   hangup <ms>
std::string FormatTranscript(const RunResult& result);

}  // namespace torvadex::sim
