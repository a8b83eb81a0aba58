// The magnetic stripe write against the scripted port, in virtual time: the whole command, the
// status reply, the reset after it, and the wait for the card.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "tests/cardreader/reader_bytes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::testing::B;
using torvadex::testing::Cat;
using torvadex::testing::kModeM;
using torvadex::testing::kModeO;
using torvadex::testing::kReset;
using torvadex::testing::kStatusRequest;
using torvadex::testing::LongStatus;
using torvadex::testing::Bytes;
using torvadex::testing::ScriptedSerialDevice;

const Bytes kWrite = B("\x1bt");
const Bytes kEndOfData = B("\x1d\x1b\\");

// Writes take no virtual time, so the whole command has gone out at 0 and a status reply can be
// scheduled at an absolute time.
struct WriteCase {
  const char* name;
  int mode;
  std::string track2;
  std::string track3;
  std::optional<Bytes> status;
  Bytes data;  // what is sent between ESC 't' and GS ESC '\'
  int result;
};

TEST(WriteTracks, SendsTheWholeCommandThenResetsWhateverTheStatus) {
  const std::vector<WriteCase> cases = {
      {"track 2 only", 0, "1234567890123456=2512", "", B("\x1bp"), B("1234567890123456=2512"), 0},
      {"track 3 only", 1, "", "=59", B("\x1bp"), B("A=59"), 0},
      {"both tracks", 1, "12=3", "9988", B("\x1bp"), B("12=3A9988"), 0},
      {"texts go out as given", 7, "a;b?", "\x1b+", B("\x1bp"), B("a;b?A\x1b+"), 0},
      {"status after noise", 0, "1", "2", B("zz\x1bp"), B("1A2"), 0},
      {"status q", 0, "1", "2", B("\x1bq"), B("1A2"), -1},
      {"status ends in a zero byte", 0, "1", "", Bytes{0x1b, 0}, B("1"), -1},
      {"status of 8 bytes", 0, "1", "", B("\x1b" "123456p"), B("1"), -1},
      {"status of 100 bytes", 0, "1", "", LongStatus(98), B("1"), -1},
      {"no status", 0, "1", "2", {}, B("1A2"), -1},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    if (c.status) device.ArriveAt(800, *c.status);
    CardReaderPort port(device);
    EXPECT_EQ(port.WriteTracks(c.mode, c.track2.c_str(), c.track3.c_str(), "COM3", 3), c.result);
    EXPECT_EQ(device.Sent(), Cat({c.mode == 1 ? kModeO : kModeM, kWrite, c.data, kEndOfData, kStatusRequest, kReset}));
    EXPECT_EQ(device.OpenedName(), "COM3");
    EXPECT_EQ(device.OpenedBaud(), 9600);
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST(WriteTracks, NothingToWriteLeavesThePortAlone) {
  ScriptedSerialDevice device;
  CardReaderPort port(device);
  EXPECT_EQ(port.WriteTracks(0, "", "", "COM3", 3).Why(), torvadex::Reason::kInputRefused);
  EXPECT_EQ(device.OpenCount(), 0);
  EXPECT_TRUE(device.Writes().empty());
}

TEST(WriteTracks, RefusedPortFailsAtOnce) {
  ScriptedSerialDevice device;
  device.RefuseOpen();
  device.ArriveAt(0, B("\x1bp"));
  CardReaderPort port(device);
  EXPECT_EQ(port.WriteTracks(0, "1234", "", "COM3", 3), -1);
  EXPECT_EQ(device.OpenCount(), 1);
  EXPECT_TRUE(device.Writes().empty());
  EXPECT_TRUE(device.Reads().empty());
  EXPECT_EQ(device.NowMs(), 0u);
}

// A part the driver did not take whole ends the command there: no status is awaited, the
// reader is reset.
TEST(WriteTracks, ShortWriteStopsTheCommandAndResets) {
  ScriptedSerialDevice device;
  device.AcceptOnlyPerWrite(4);
  device.ArriveAt(0, B("\x1bp"));
  CardReaderPort port(device);
  EXPECT_EQ(port.WriteTracks(0, "12", "99=0123", "COM3", 3), -1);
  EXPECT_EQ(device.Writes(), (std::vector<Bytes>{kModeM, kWrite, B("12"), B("A"), B("99=0"), kReset}));  // as far as taken
  EXPECT_TRUE(device.Reads().empty());
  EXPECT_EQ(device.NowMs(), 0u);
  EXPECT_FALSE(device.IsOpen());
}

TEST(WriteTracks, LongTrackTextIsSentWhole) {
  const std::string track2(100'000, '4');
  ScriptedSerialDevice device;
  device.ArriveAt(0, B("\x1bp"));
  CardReaderPort port(device);
  EXPECT_EQ(port.WriteTracks(0, track2.c_str(), "", "COM3", 3), 0);
  EXPECT_EQ(device.Sent(), Cat({kModeM, kWrite, B(track2), kEndOfData, kStatusRequest, kReset}));
}

// The cardholder has `tries` seconds to swipe the card after the command; the first status byte
// must come within that many one-second tries, every later one again within that many. A card
// that did not come is nothing entered; a status that stops half way is the writer's silence.
TEST(WriteTracks, StatusMustArriveWithinTheTriesForEveryByte) {
  using torvadex::Reason;
  struct Case {
    const char* name;
    int tries;
    std::vector<uint64_t> arrivalsMs;  // of ESC and 'p'
    int result;
    uint64_t resetAtMs;
    Reason reason;
  };
  const std::vector<Case> cases = {
      {"card written in time", 5, {4500, 4600}, 0, 4600, Reason::kNone},
      {"too late", 5, {5500, 5600}, -1, 5000, Reason::kNothingEntered},
      {"later byte within its own tries", 5, {4500, 9000}, 0, 9000, Reason::kNone},
      {"later byte too late", 5, {4500, 9700}, -1, 9500, Reason::kNoAnswer},
      {"no tries", 0, {0, 0}, -1, 0, Reason::kNothingEntered},
      {"negative tries", -1, {0, 0}, -1, 0, Reason::kNothingEntered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(c.arrivalsMs[0], B("\x1b"));
    device.ArriveAt(c.arrivalsMs[1], B("p"));
    CardReaderPort port(device);
    const torvadex::DeviceResult result = port.WriteTracks(0, "1", "2", "COM3", c.tries);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.reason);
    EXPECT_EQ(device.Writes().back(), kReset);
    EXPECT_EQ(device.WriteTimesMs().back(), c.resetAtMs);
    for (const auto& read : device.Reads()) EXPECT_EQ(read.timeouts.totalMs, 1000u);
  }
}

}  // namespace
