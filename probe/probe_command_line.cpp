/*
 * Turns the arguments after the program name into a ProbeRequest and holds the help text.
 * ParseProbeCommandLine settles list, help and version itself, hands keys to KeysRequest, and runs
 * one option loop for check and scan. Numeric options pass through NumberOption, and refused
 * arguments leave through Refuse as a ProbeUsageError, so a caller gets a filled request or an
 * exception. No port is opened and no key file read here.
 */
#include "probe/probe_command_line.h"

#include <charconv>
#include <optional>

namespace torvadex::probe {
namespace {

constexpr int32_t kLowestBaud = 1;
// A range, not a list of rates: 9601 passes here, and RawLineSettings then leaves the line's speed
// as it was.
constexpr int32_t kHighestBaud = 4'000'000;

[[noreturn]] void Refuse(const std::string& what) { throw ProbeUsageError(what); }

// After "keys": nothing or "show", or "import" and the key file.
ProbeRequest KeysRequest(std::span<const std::string_view> args) {
  ProbeRequest request;
  if (args.empty() || args[0] == "show") {
    if (args.size() > 1) Refuse("keys show takes nothing more");
    request.action = ProbeRequest::Action::kShowKeys;
    return request;
  }
  if (args[0] != "import") Refuse("keys takes show, or import and a key file, not '" + std::string(args[0]) + "'");
  if (args.size() != 2) Refuse("keys import takes one key file");
  request.action = ProbeRequest::Action::kImportKeys;
  request.keyFile = args[1];
  return request;
}

// The whole text must be one decimal int32_t: "12x" stops at the x, so end falls short and gives
// nothing, as do "+5", " 5" and a value that overflows. A minus sign and leading zeros are
// accepted, so callers check the range themselves.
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
  // Reached only with a number, because Refuse throws.
  return *number;
}

}  // namespace

ProbeRequest ParseProbeCommandLine(std::span<const std::string_view> args) {
  ProbeRequest request;
  if (args.empty() || (args.size() == 1 && args[0] == "list")) return request;
  if (args[0] == "--help" || args[0] == "--version") {
    request.action = args[0] == "--help" ? ProbeRequest::Action::kHelp : ProbeRequest::Action::kVersion;
    return request;
  }
  const std::string command(args[0]);
  if (command == "keys") return KeysRequest(args.subspan(1));
  size_t options = 1;
  if (command == "check") {
    if (args.size() < 2) Refuse("check needs a port, COM<n> or n");
    request.action = ProbeRequest::Action::kCheck;
    const std::string_view port = args[1];
    // "2" becomes "COM2", while "COM2" isn't a number and stays as typed. The name isn't checked
    // further here: "-1" becomes "COM-1", which a POSIX system maps to no device, so it fails at
    // the open.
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
      // A filled list means a device was already named, so naming the same one twice is refused
      // too.
      if (!request.devices.empty()) Refuse(command + " takes one device, pinpad or cardreader, or none for both");
      request.devices.push_back(arg == "pinpad" ? ProbedDevice::kPinPad : ProbedDevice::kCardReader);
      continue;
    }
    if (arg != "--baud" && arg != "--timeout") Refuse("unknown argument '" + std::string(arg) + "'");
    if (i + 1 == args.size()) Refuse("option " + std::string(arg) + " needs a value");
    // Stepping i here keeps the loop from reading the value as an argument of its own; the check
    // above guarantees that it exists. When an option is repeated, the last value wins.
    const std::string_view value = args[++i];
    if (arg == "--baud") {
      request.settings.baudRate = NumberOption(arg, value, kLowestBaud, kHighestBaud);
    } else {
      request.settings.timeoutSeconds = NumberOption(arg, value, 1, kMaxTimeoutSeconds);
    }
  }
  // Must wait until the loop is over, since the loop takes an empty list to mean that no device
  // was named yet.
  if (request.devices.empty()) request.devices = {ProbedDevice::kPinPad, ProbedDevice::kCardReader};
  return request;
}

// The defaults 9600 and 2 and the limit 60 are written out in the text, so a change to
// CheckSettings or kMaxTimeoutSeconds needs one here too.
std::string ProbeHelpText() {
  return "Usage: torvadex-probe [list]\n"
         "       torvadex-probe check <port> [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]\n"
         "       torvadex-probe scan [pinpad|cardreader] [--baud <rate>] [--timeout <seconds>]\n"
         "       torvadex-probe keys [show]\n"
         "       torvadex-probe keys import <key file>\n"
         "       torvadex-probe --help | --version\n"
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
         "keys shows the check value of each PIN pad key installed on this machine (the first three\n"
         "bytes of its encryption of eight zero bytes, as banks compare keys), never the key.\n"
         "keys import, as an administrator (root), installs the keys of a key file (see KEYS.md),\n"
         "replacing those installed; the file's contents are never shown. Keep the file with the\n"
         "bank's key material: the probe does not copy it.\n"
         "\n"
         "Exit status: 0 listed, or a device answered, or every key installed; 1 nothing answered,\n"
         "or a key is missing or refused; 2 bad arguments.\n";
}

}  // namespace torvadex::probe
