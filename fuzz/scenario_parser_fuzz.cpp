// The simulator's scenario parser on arbitrary text: a scenario or a ScenarioError, nothing else.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sim/scenario_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    torvadex::sim::ParseScenario(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const torvadex::sim::ScenarioError&) {
  }
  return 0;
}
