#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/scenario_runner.h"

namespace torvadex::sim {

// What torvadex-sim was asked to do.
struct SimOptions {
  bool help = false;
  std::string link;
  std::string scenario;      // --scenario text
  std::string scenarioFile;  // or the file holding it
  std::string transcript;
  std::string decodedTranscript;  // empty: none
  std::string ready;  // empty: no ready file
  // Started by hand it stays until stopped; a starter that ends it by the quiet line says how soon.
  int lingerMs = kStayUntilStopped;
  int maxSeconds = 120;  // kMaxRunSeconds while it stays until stopped, unless given
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxLingerMs = 600'000;
inline constexpr int kMaxRunSeconds = 3'600;

// The arguments after the program name. Throws UsageError naming the first one that is wrong.
SimOptions ParseCommandLine(std::span<const std::string_view> args);

// The text --help prints, with the scenario language and the device models.
std::string HelpText();

}  // namespace torvadex::sim
