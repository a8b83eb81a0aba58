/*
 * Turns the arguments after the program name into a ProbeRequest, or throws ProbeUsageError with a
 * message naming what is wrong. The first argument picks the action, check also takes a port, and
 * a single loop reads the device and options that check and scan share. Parsing touches no port,
 * so a bad command line fails before any device is opened.
 */
#include "probe/probe_command_line.h"

#include <charconv>
#include <optional>

namespace torvadex::probe {
namespace {

constexpr int32_t kLowestBaud = 1;
// Bounds only, not a list of rates: 9601 passes here, although TermiosSpeed has no code for it.
constexpr int32_t kHighestBaud = 4'000'000;

[[noreturn]] void Refuse(const std::string& what) { throw ProbeUsageError(what); }

// The whole text must be one decimal number that fits: "12a" stops short of the end, "+5" does not
// parse and "99999999999" overflows, so each gives nothing. A leading minus is accepted, which
// leaves the range to the caller.
std::optional<int32_t> Number(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t NumberOption(std::string_view name, std::string_view value, int32_t lowest, int32_t highest) {
  const std::optional<int32_t> number = Number(value);
  if (!number || *number < lowest || *number > highest) {
    Refuse("option " + std::string(name) + " takes a number from " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ", not '" + std::string(value) + "'");
  }
  return *number;
}

}  // namespace

ProbeRequest ParseProbeCommandLine(std::span<const std::string_view> args) {
  ProbeRequest request;
  // The request's initial action is already kList, and devices stays empty because a listing
  // checks none.
  if (args.empty() || (args.size() == 1 && args[0] == "list")) return request;
  if (args[0] == "--help") {
    request.action = ProbeRequest::Action::kHelp;
    return request;
  }
  const std::string command(args[0]);
  size_t options = 1;
  if (command == "check") {
    if (args.size() < 2) Refuse("check needs a port, COM<n> or n");
    request.action = ProbeRequest::Action::kCheck;
    const std::string_view port = args[1];
    // A bare number gets the prefix, so "3" becomes "COM3". Any other text passes unchanged, and
    // the form of the name is not checked here: "03" becomes "COM03", which ComPortNumber refuses.
    request.settings.portName = Number(port) ? "COM" + std::string(port) : std::string(port);
    options = 2;
  } else if (command == "scan") {
    request.action = ProbeRequest::Action::kScan;
  } else {
    Refuse("unknown command '" + command + "'");
  }
  for (size_t i = options; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "pinpad" || arg == "cardreader") {
      // A second device is refused even when it repeats the first.
      if (!request.devices.empty()) Refuse(command + " takes one device, pinpad or cardreader, or none for both");
      request.devices.push_back(arg == "pinpad" ? ProbedDevice::kPinPad : ProbedDevice::kCardReader);
      continue;
    }
    if (arg != "--baud" && arg != "--timeout") Refuse("unknown argument '" + std::string(arg) + "'");
    // Must come before the ++i below, which would otherwise read past the last argument.
    if (i + 1 == args.size()) Refuse("option " + std::string(arg) + " needs a value");
    // Steps over the value so that the loop does not take it for an argument. A repeated option
    // overwrites the earlier one.
    const std::string_view value = args[++i];
    if (arg == "--baud") {
      request.settings.baudRate = NumberOption(arg, value, kLowestBaud, kHighestBaud);
    } else {
      request.settings.timeoutSeconds = NumberOption(arg, value, 1, kMaxTimeoutSeconds);
    }
  }
  if (request.devices.empty()) request.devices = {ProbedDevice::kPinPad, ProbedDevice::kCardReader};
  return request;
}

std::string ProbeHelpText() {
  // The limit of 60 is typed into this text, not taken from kMaxTimeoutSeconds, so the two must
  // change together.
  return "Usage: torvadex-probe [list]\n"
         "       torvadex-probe check <port> [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]\n"
         "       torvadex-probe scan [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]\n"
         "\n"
         "list (the default) shows the serial ports the system knows of, with the COM name a page\n"
         "gives in iComPort and the device behind it.\n"
         "\n"
         "check looks for a device on the port (COM<n>, or just n): a PIN pad is reset, as\n"
         "ResetPinPad does, at the baud rate (default 9600) and must acknowledge; a card reader is\n"
         "asked for its status at 9600 baud and must answer. Without a device both are tried, the\n"
         "PIN pad first. Each wait lasts --timeout seconds (default 2, at most 60). It prints what\n"
         "answered and how long it took, that the port stayed silent, that there is no such port,\n"
         "or that another program holds it.\n"
         "\n"
         "scan checks every port of the list that has a COM name the same way, one line a port and\n"
         "device: where the device answered, and what each other port did.\n"
         "\n"
         "Exit status: 0 listed, or a device answered; 1 nothing answered; 2 bad arguments.\n";
}

}  // namespace torvadex::probe
