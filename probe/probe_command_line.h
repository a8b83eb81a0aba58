#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "probe/port_check.h"

namespace torvadex::probe {

// What torvadex-probe was asked to do.
struct ProbeRequest {
  enum class Action { kList, kCheck, kScan, kShowKeys, kImportKeys, kHelp, kVersion };
  Action action = Action::kList;
  CheckSettings settings;              // kCheck (kScan: all but the port name)
  std::vector<ProbedDevice> devices;   // kCheck, kScan: in the order checked
  std::string keyFile;                 // kImportKeys
};

class ProbeUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxTimeoutSeconds = 60;

// The arguments after the program name:
//   (nothing) | list
//   check <port> [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]
//   scan [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]
//   keys [show] | keys import <file>
//   --help | --version
// The port is "COM<n>" or just n. Without a device both are checked, the PIN pad first.
// Throws ProbeUsageError naming what is wrong.
ProbeRequest ParseProbeCommandLine(std::span<const std::string_view> args);

std::string ProbeHelpText();

}  // namespace torvadex::probe
