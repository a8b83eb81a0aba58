#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvadex::sim {

enum class StepKind { kExpect, kSend, kDelay, kHangUp, kModel };

// One step of a scenario; only the fields of its kind are set.
struct Step {
  StepKind kind = StepKind::kDelay;
  std::vector<uint8_t> bytes;     // expect, send
  int delayMs = 0;                // delay
  std::string model;              // model: its name in the model table
  std::vector<std::string> args;  // model: the words after the name
  int line = 0;                   // where the step was written, counted from 1

  bool operator==(const Step&) const = default;
};

struct Scenario {
  std::vector<Step> steps;
};

// The keyword that starts a step of this kind.
std::string_view StepKeyword(StepKind kind);

// A scenario that can't be run: the message names the line and what is wrong with it.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace torvadex::sim
