// The status query on its own, against the scripted port in virtual time.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "tests/cardreader/reader_bytes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::kStatusRequest;
using torvadex::testing::ScriptedSerialDevice;
using Status = CardReaderPort::Status;

// Runs QueryStatus on a scripted device whose virtual clock shows exactly when the query gave up
// or got its answer. Each case schedules at most one answer, then checks the status, the request
// sent and the end time. A refused open is tested separately, since it must end before any try is
// spent.
struct QueryCase {
  const char* name;
  std::optional<Bytes> answer;  // arriving at 500 ms
  Status status;
  uint64_t endMs;
};

TEST(QueryStatus, AsksOnceAtTheReadersRateAndNamesTheAnswer) {
  // The overlong answer is eight bytes, one more than fits beside the terminator, so it fails at
  // 500 ms on arrival instead of waiting out the tries.
  const std::vector<QueryCase> cases = {
      {"done", B("\x1bp"), Status::kDone, 500},
      {"not done", B("\x1bq"), Status::kNotDone, 500},
      {"after noise", B("x\x1bp"), Status::kDone, 500},
      {"too long for the status area", B("\x1b" "123456p"), Status::kNoReply, 500},
      {"silent", std::nullopt, Status::kNoReply, 2000},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    if (c.answer) device.ArriveAt(500, *c.answer);
    CardReaderPort port(device);
    EXPECT_EQ(port.QueryStatus("COM3", 2), c.status);
    EXPECT_EQ(device.OpenedBaud(), 9600);
    EXPECT_EQ(device.Sent(), kStatusRequest);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.NowMs(), c.endMs);  // a silent reader: the two one-second tries
  }
}

TEST(QueryStatus, PortThatCannotBeOpenedGivesNoReplyAtOnce) {
  ScriptedSerialDevice device;
  device.RefuseOpen();
  CardReaderPort port(device);
  EXPECT_EQ(port.QueryStatus("COM3", 5), Status::kNoReply);
  // Five tries could have taken 5000 ms.
  EXPECT_EQ(device.NowMs(), 0u);
}

}  // namespace
