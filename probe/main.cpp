// torvadex-probe: which serial ports exist, what answers on one, and which PIN pad keys are
// installed, for support staff at a terminal; an administrator installs the keys with it. It
// speaks to the devices only through the component's own device classes.
#include <iostream>
#include <string_view>
#include <vector>

#include "keys/build_key_store.h"
#include "keys/system_key_store.h"
#include "probe/key_commands.h"
#include "probe/port_check.h"
#include "probe/port_list.h"
#include "probe/probe_command_line.h"
#include "serial/port_busy.h"
#include "serial/serial_device.h"

namespace {

using namespace torvadex::probe;

constexpr int kExitFound = 0;
constexpr int kExitNothingAnswered = 1;
constexpr int kExitUsage = 2;

// Checks each device on the port and prints a line for each: whether any answered.
bool Check(const ProbeRequest& request, const CheckSettings& settings) {
  const auto device = torvadex::MakeSystemSerialDevice();
  bool found = false;
  for (const ProbedDevice kind : request.devices) {
    const CheckOutcome outcome = CheckPort(*device, kind, settings, SteadyClockMs, torvadex::PortHeldElsewhere);
    std::cout << DescribeOutcome(kind, settings, outcome) << std::endl;
    found = found || outcome.verdict == CheckOutcome::Verdict::kFound;
  }
  return found;
}

bool Scan(const ProbeRequest& request) {
  bool found = false;
  for (const ListedPort& port : ListSerialPorts()) {
    if (port.name.empty()) {
      std::cout << port.where << ": not checked, no COM name maps to it" << std::endl;
      continue;
    }
    CheckSettings settings = request.settings;
    settings.portName = port.name;
    found = Check(request, settings) || found;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  ProbeRequest request;
  try {
    request = ParseProbeCommandLine(args);
  } catch (const ProbeUsageError& error) {
    std::cerr << "torvadex-probe: " << error.what() << "\nTry 'torvadex-probe --help'.\n";
    return kExitUsage;
  }
  switch (request.action) {
    case ProbeRequest::Action::kHelp:
      std::cout << ProbeHelpText();
      return kExitFound;
    case ProbeRequest::Action::kVersion:
      std::cout << torvadex::VersionText("torvadex-probe", TORVADEX_PROBE_VERSION);
      return kExitFound;
    case ProbeRequest::Action::kShowKeys:
      return ShowKeys(torvadex::SystemKeyStore(), torvadex::BuildKeyStore(), std::cout);
    case ProbeRequest::Action::kImportKeys:
      return ImportKeys(request.keyFile, torvadex::SystemKeyStore(), std::cout, std::cerr);
    case ProbeRequest::Action::kList:
      std::cout << FormatPortList(ListSerialPorts());
      return kExitFound;
    case ProbeRequest::Action::kCheck:
      return Check(request, request.settings) ? kExitFound : kExitNothingAnswered;
    case ProbeRequest::Action::kScan:
      return Scan(request) ? kExitFound : kExitNothingAnswered;
  }
  return kExitUsage;
}
