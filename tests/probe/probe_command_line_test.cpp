/*
 * Hands argument lists, without the program's name, to ParseProbeCommandLine and compares the
 * ProbeRequest that comes back: its action, and the port settings, devices or key file that belong
 * to that action. A line the parser refuses comes back as a ProbeUsageError instead of a request,
 * and the last test goes through those by their messages. The tests share no state, so they can
 * run in any order.
 */
#include "probe/probe_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace torvadex::probe {
namespace {

using Args = std::vector<std::string_view>;
using Action = ProbeRequest::Action;

TEST(ProbeCommandLineTest, ListIsTheDefault) {
  EXPECT_EQ(ParseProbeCommandLine(Args{}).action, Action::kList);
  EXPECT_EQ(ParseProbeCommandLine(Args{"list"}).action, Action::kList);
  EXPECT_EQ(ParseProbeCommandLine(Args{"--help"}).action, Action::kHelp);
}

TEST(ProbeCommandLineTest, CheckTakesThePortTheDeviceAndItsSettings) {
  // With only a port given, the other settings keep their defaults, and both devices are asked
  // for, the PIN pad first: comparing vectors also compares their order.
  const ProbeRequest both = ParseProbeCommandLine(Args{"check", "COM3"});
  EXPECT_EQ(both.action, Action::kCheck);
  EXPECT_EQ(both.settings.portName, "COM3");
  EXPECT_EQ(both.settings.baudRate, 9600);
  EXPECT_EQ(both.settings.timeoutSeconds, 2);
  // The extra parentheses keep the comma between the braces from splitting the macro's arguments;
  // a list of one device needs none.
  EXPECT_EQ(both.devices, (std::vector{ProbedDevice::kPinPad, ProbedDevice::kCardReader}));

  // A bare number becomes a COM name, here 12 to COM12, and the device may stand between the
  // options.
  const ProbeRequest pad = ParseProbeCommandLine(Args{"check", "12", "--timeout", "5", "pinpad", "--baud", "19200"});
  EXPECT_EQ(pad.settings.portName, "COM12");
  EXPECT_EQ(pad.settings.baudRate, 19200);
  EXPECT_EQ(pad.settings.timeoutSeconds, 5);
  EXPECT_EQ(pad.devices, std::vector{ProbedDevice::kPinPad});
  EXPECT_EQ(ParseProbeCommandLine(Args{"check", "COM1", "cardreader"}).devices,
            std::vector{ProbedDevice::kCardReader});
}

TEST(ProbeCommandLineTest, ScanTakesTheDeviceAndItsSettingsButNoPort) {
  const ProbeRequest both = ParseProbeCommandLine(Args{"scan"});
  EXPECT_EQ(both.action, Action::kScan);
  EXPECT_EQ(both.devices, (std::vector{ProbedDevice::kPinPad, ProbedDevice::kCardReader}));
  const ProbeRequest pad = ParseProbeCommandLine(Args{"scan", "pinpad", "--timeout", "1"});
  EXPECT_EQ(pad.devices, std::vector{ProbedDevice::kPinPad});
  EXPECT_EQ(pad.settings.timeoutSeconds, 1);
}

TEST(ProbeCommandLineTest, KeysShowsOrImportsAFile) {
  EXPECT_EQ(ParseProbeCommandLine(Args{"keys"}).action, Action::kShowKeys);
  EXPECT_EQ(ParseProbeCommandLine(Args{"keys", "show"}).action, Action::kShowKeys);
  const ProbeRequest import = ParseProbeCommandLine(Args{"keys", "import", "C:\\keys\\counter.txt"});
  EXPECT_EQ(import.action, Action::kImportKeys);
  EXPECT_EQ(import.keyFile, "C:\\keys\\counter.txt");
  EXPECT_EQ(ParseProbeCommandLine(Args{"--version"}).action, Action::kVersion);
}

TEST(ProbeCommandLineTest, RefusesWhatItDoesNotKnow) {
  // Each text is only a fragment of the message, so the wording around it may change. For
  // --timeout, 0 and 61 lie just outside the accepted 1 to 60.
  const std::pair<Args, const char*> cases[] = {
      {{"probe"}, "unknown command 'probe'"},
      {{"check"}, "check needs a port"},
      {{"check", "COM1", "modem"}, "unknown argument 'modem'"},
      {{"check", "COM1", "pinpad", "cardreader"}, "one device"},
      {{"scan", "COM1"}, "unknown argument 'COM1'"},
      {{"scan", "cardreader", "pinpad"}, "scan takes one device"},
      {{"check", "COM1", "--baud"}, "--baud needs a value"},
      {{"check", "COM1", "--baud", "fast"}, "--baud takes a number from 1 to 4000000, not 'fast'"},
      {{"check", "COM1", "--timeout", "0"}, "--timeout takes a number from 1 to 60, not '0'"},
      {{"check", "COM1", "--timeout", "61"}, "not '61'"},
      {{"keys", "remove"}, "keys takes show, or import and a key file, not 'remove'"},
      {{"keys", "show", "all"}, "keys show takes nothing more"},
      {{"keys", "import"}, "keys import takes one key file"},
      {{"keys", "import", "a.txt", "b.txt"}, "keys import takes one key file"},
  };
  for (const auto& [args, complaint] : cases) {
    try {
      ParseProbeCommandLine(args);
      // Reached only when the parser returned without throwing; the failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << complaint;
    } catch (const ProbeUsageError& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(complaint));
    }
  }
}

}  // namespace
}  // namespace torvadex::probe
