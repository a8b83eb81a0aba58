// The one-way operations of the card reader port: the auxiliary port switch and the raw send.
#include "cardreader/card_reader_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::DeviceResult;
using torvadex::Reason;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::ScriptedSerialDevice;

// Checks the port's two send-only operations, SelectBpPort and SendRaw, against a scripted device
// that records opens, writes and reads. The table tests build a new device and port for each case,
// so the recorded counts belong to that case alone; the empty-text test uses the fixture's pair.
// On success an operation opens the named port, makes one write, reads nothing and leaves the port
// closed. The fixture's port_ is built from device_, so device_ has to be declared first.
class CardReaderPassThroughTest : public ::testing::Test {
 protected:
  ScriptedSerialDevice device_;
  CardReaderPort port_{device_};
};

TEST_F(CardReaderPassThroughTest, SelectBpPortSendsOneCommandChosenByThePortNumber) {
  struct Case {
    int auxPort;
    const char* command;
  };
  // Ports 1 to 4 have their own commands; a number outside that range, such as 0, 5 or -1, gets
  // the command of port 1 instead of an error.
  const std::vector<Case> cases = {
      {1, "\x1b%A"}, {2, "\x1b%B"}, {3, "\x1b%C"}, {4, "\x1b%K"}, {0, "\x1b%A"}, {5, "\x1b%A"}, {-1, "\x1b%A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.auxPort);
    ScriptedSerialDevice device;
    CardReaderPort port(device);
    EXPECT_EQ(port.SelectBpPort(c.auxPort, "COM4"), 0);
    EXPECT_EQ(device.Writes(), std::vector<Bytes>{B(c.command)});
    EXPECT_EQ(device.OpenedName(), "COM4");
    EXPECT_EQ(device.OpenedBaud(), 9600);
    EXPECT_TRUE(device.Reads().empty());
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST_F(CardReaderPassThroughTest, SendRawSendsTheTextWholeAtTheCallersRate) {
  struct Case {
    const char* name;
    std::string text;
    int32_t baud;
  };
  // The last text is 1,048,576 bytes and must still arrive as a single write, so splitting it into
  // chunks would fail here.
  const std::vector<Case> cases = {
      {"one byte", "Z", 9600},
      {"escape sequence", "\x1b%B\r\n", 19200},
      {"negative rate reaches the port as given", "abc", -28672},
      {"1 MB", std::string(1 << 20, '7'), 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    CardReaderPort port(device);
    EXPECT_EQ(port.SendRaw(c.text.c_str(), "COM1", c.baud), 0);
    EXPECT_EQ(device.OpenedBaud(), c.baud);
    EXPECT_EQ(device.Writes(), std::vector<Bytes>{B(c.text)});
    EXPECT_TRUE(device.Reads().empty());
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST_F(CardReaderPassThroughTest, SendRawOfAnEmptyTextFailsAfterOpeningAndPurgingThePort) {
  device_.WaitingBeforeOpen(B("stale"));
  EXPECT_EQ(port_.SendRaw("", "COM2", 9600).Why(), Reason::kInputRefused);
  // The open count of 1 shows that the empty text is refused only after the port was opened, so
  // the port still has to be closed.
  EXPECT_EQ(device_.OpenCount(), 1);
  EXPECT_EQ(device_.OpenedName(), "COM2");
  EXPECT_TRUE(device_.Writes().empty());
  EXPECT_FALSE(device_.IsOpen());
}

// Neither operation retries or waits: a port that can't be had or a driver that takes less
// than the whole command fails the operation at once.
TEST_F(CardReaderPassThroughTest, RefusedOpenAndShortWriteFail) {
  struct Case {
    const char* name;
    bool refuseOpen;
    DeviceResult (*operation)(CardReaderPort&);
  };
  const auto select = [](CardReaderPort& port) { return port.SelectBpPort(2, "COM1"); };
  const auto send = [](CardReaderPort& port) { return port.SendRaw("ABCD", "COM1", 9600); };
  const std::vector<Case> cases = {
      {"select, open refused", true, select},
      {"select, short write", false, select},
      {"send, open refused", true, send},
      {"send, short write", false, send},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    if (c.refuseOpen) device.RefuseOpen();
    // Both commands are longer than two bytes (ESC % B is three, ABCD is four), so the first write
    // falls short. With a refused open this limit plays no part.
    device.AcceptOnlyPerWrite(2);
    CardReaderPort port(device);
    const DeviceResult result = c.operation(port);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(result.Why(), c.refuseOpen ? Reason::kNoPort : Reason::kLineFailure);
    EXPECT_EQ(device.OpenCount(), 1);
    EXPECT_EQ(device.Writes().size(), c.refuseOpen ? 0u : 1u);
    // The virtual clock still at zero shows that failing took no wait.
    EXPECT_EQ(device.NowMs(), 0u);
    EXPECT_FALSE(device.IsOpen());
  }
}

}  // namespace
