// The probe's check against the scripted port in virtual time: what it sends, what it makes of
// each answer, and how long it says it took.
#include "probe/port_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/scripted_serial_device.h"

namespace torvadex::probe {
namespace {

using testing::B;
using testing::Bytes;
using testing::ScriptedSerialDevice;
using Verdict = CheckOutcome::Verdict;

// The fields up to answer set up the port and the question put to it; those from verdict on are
// what CheckPort and DescribeOutcome must make of them.
struct CheckCase {
  const char* name;
  ProbedDevice kind;
  bool opens;
  bool heldElsewhere;  // asked once the open failed
  std::optional<Bytes> answer;  // to the first write, 300 ms after it
  Verdict verdict;
  // Virtual milliseconds, so the match is exact: 300 when the scripted answer settles it, 2000
  // when the two-second timeout runs out, 2300 when an unfit byte leaves the reader check waiting
  // on, 0 when the open fails.
  int64_t elapsedMs;
  size_t received;
  const char* line;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure in
// place of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class PortCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PortCheckTest, SaysWhatAnsweredAndWhen) {
  const CheckCase& c = GetParam();
  ScriptedSerialDevice device;
  if (!c.opens) device.RefuseOpen();
  if (c.answer) device.AnswerWrite(0, *c.answer, 300);
  // 19200 differs from the 9600 the reader rows expect, so those rows also prove that a card
  // reader's rate does not come from the settings.
  const CheckSettings settings{.portName = "COM6", .baudRate = 19200, .timeoutSeconds = 2};
  // The clock handed in is the device's own, so elapsedMs follows scripted time instead of the
  // machine's. The second callback says held only for COM6, so a check that asked about another
  // name would fail the port_held row.
  const CheckOutcome outcome =
      CheckPort(device, c.kind, settings, [&] { return static_cast<int64_t>(device.NowMs()); },
                [&](const char* portName) { return std::string(portName) == "COM6" && c.heldElsewhere; });
  EXPECT_EQ(outcome.verdict, c.verdict);
  EXPECT_EQ(outcome.elapsedMs, c.elapsedMs);
  EXPECT_EQ(outcome.bytesReceived, c.received);
  EXPECT_EQ(DescribeOutcome(c.kind, settings, outcome), c.line);
  // Holds for every verdict, a timeout and a failed open included: the check leaves no port open
  // behind it.
  EXPECT_FALSE(device.IsOpen());
  if (c.opens) {
    // What ResetPinPad and the status request send, and at their rates.
    EXPECT_EQ(device.Sent(), c.kind == ProbedDevice::kPinPad ? B("\x1bR\r\n") : B("\x1bj"));
    EXPECT_EQ(device.OpenedBaud(), c.kind == ProbedDevice::kPinPad ? 19200 : 9600);
  }
}

const CheckCase kCases[] = {
    {"pad_acknowledges", ProbedDevice::kPinPad, true, false, B("\xaa"), Verdict::kFound, 300, 1,
     "COM6: a PIN pad: it acknowledged the reset in 300 ms (19200 baud)"},
    {"pad_refuses", ProbedDevice::kPinPad, true, false, B("U"), Verdict::kOtherAnswer, 300, 1,
     "COM6: no PIN pad: 1 byte came back in 300 ms, but not the reset's acknowledgement (19200 baud)"},
    {"pad_silent", ProbedDevice::kPinPad, true, false, std::nullopt, Verdict::kSilent, 2000, 0,
     "COM6: silent: no answer to the PIN pad reset in 2000 ms (19200 baud)"},
    {"reader_done", ProbedDevice::kCardReader, true, false, B("\x1bp"), Verdict::kFound, 300, 2,
     "COM6: a card reader: it answered the status request in 300 ms (its last operation succeeded, 'p') (9600 baud)"},
    {"reader_not_done", ProbedDevice::kCardReader, true, false, B("\x1bq"), Verdict::kFound, 300, 2,
     "COM6: a card reader: it answered the status request in 300 ms (its last operation did not succeed) (9600 baud)"},
    // A PIN pad asked for the reader's status: its refusal, then nothing for the two tries.
    {"reader_question_refused", ProbedDevice::kCardReader, true, false, B("U"), Verdict::kOtherAnswer, 2300, 1,
     "COM6: no card reader: 1 byte came back in 2300 ms, but not a status reply (9600 baud)"},
    {"reader_silent", ProbedDevice::kCardReader, true, false, std::nullopt, Verdict::kSilent, 2000, 0,
     "COM6: silent: no answer to the card reader status request in 2000 ms (9600 baud)"},
    {"port_missing", ProbedDevice::kPinPad, false, false, std::nullopt, Verdict::kNoSuchPort, 0, 0,
     "COM6: no such port: it can't be opened (not there, or no serial device)"},
    {"port_held", ProbedDevice::kCardReader, false, true, std::nullopt, Verdict::kHeldElsewhere, 0, 0,
     "COM6: held by another program: it can't be opened while that program has it"},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PortCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvadex::probe
