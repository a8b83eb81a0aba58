// SerialLink against the scripted port, in virtual time: results, what reaches the device, and
// how long every wait lasts, to the millisecond.
#include "serial/serial_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stop_token>
#include <string>
#include <vector>

#include "serial/write_timeout.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::SerialLink;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::ScriptedSerialDevice;

// The gap limit expected with reads that have a positive time-out, whatever number of seconds the
// caller gives.
constexpr uint32_t kGapMs = 1000;
// No case sends this value, so a buffer byte that still holds it was not written.
constexpr uint8_t kUntouched = 0xEE;

// GoogleTest builds a new fixture for each test, so the device and its virtual clock start afresh.
// Tests that need this for each row of a table make a local device and link instead.
class SerialLinkTest : public ::testing::Test {
 protected:
  void OpenLink() {
    link_.Open("COM1", 9600);
    ASSERT_TRUE(link_.IsOpen());
  }

  ScriptedSerialDevice device_;
  // Declared after device_ because it is bound to it: members are destroyed in reverse order, so
  // the link can still release the port while the device exists.
  SerialLink link_{device_};
};

TEST_F(SerialLinkTest, OpenHandsNameAndRateToThePortUnchanged) {
  struct Case {
    const char* port;
    int32_t baud;
  };
  const std::vector<Case> cases = {
      {"COM1", 9600},
      {"COM12", 115200},
      {"COM3", -28672},  // 36864 through the control's 16-bit property, sign-extended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    // The same link is opened again without a Close in between, so each Open has to replace the
    // port of the row before.
    link_.Open(c.port, c.baud);
    EXPECT_TRUE(link_.IsOpen());
    EXPECT_EQ(device_.OpenedName(), c.port);
    EXPECT_EQ(device_.OpenedBaud(), c.baud);
  }
}

TEST_F(SerialLinkTest, ReopeningReleasesThePortItHeld) {
  OpenLink();
  // The refusal applies to the second Open. The link must not fall back to COM1: the old port is
  // given up although the new one fails, and the refused attempt counts too, which makes 2.
  device_.RefuseOpen();
  link_.Open("COM2", 9600);
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(device_.OpenCount(), 2);
}

// Never opened, refused at open, or closed again: the link must not touch the device, and
// nothing may wait, however many tries or seconds the caller allows.
TEST_F(SerialLinkTest, LinkThatIsNotOpenFailsEverythingAtOnce) {
  struct Case {
    const char* name;
    std::function<void(ScriptedSerialDevice&, SerialLink&)> setUp;
  };
  const std::vector<Case> cases = {
      {"never opened", [](ScriptedSerialDevice&, SerialLink&) {}},
      {"open refused",
       [](ScriptedSerialDevice& device, SerialLink& link) {
         device.RefuseOpen();
         link.Open("COM1", 9600);
       }},
      {"closed",
       [](ScriptedSerialDevice&, SerialLink& link) {
         link.Open("COM1", 9600);
         link.Close();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    // Bytes wait from the start, so a read that did get through to the device would find something
    // to take and would not pass for a failed one.
    device.ArriveAt(0, B("waiting"));
    SerialLink link(device);
    c.setUp(device, link);

    uint8_t buffer[4] = {};
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Write("\x1b%A"), -1);
    EXPECT_EQ(link.Read(buffer, 1, 20), -1);
    EXPECT_EQ(link.ReadByte(buffer, 30), -1);
    EXPECT_EQ(link.Write(""), 0);  // an empty text sends nothing on any link
    // Closing a link that holds no port is allowed, and like the calls above it must leave the
    // device's records and clock as they were.
    link.Close();

    EXPECT_TRUE(device.Writes().empty());
    EXPECT_TRUE(device.Reads().empty());
    EXPECT_EQ(device.NowMs(), 0u);
  }
}

TEST_F(SerialLinkTest, WriteSendsTheTextUpToItsZeroByteAndComparesThatLength) {
  struct Case {
    const char* name;
    std::string text;  // may hold a zero byte: the link sees only the part before it
    size_t acceptPerWrite;
    Bytes expectSent;
    int expectResult;
  };
  const std::vector<Case> cases = {
      {"whole text", "\x1b%A", SIZE_MAX, B("\x1b%A"), 0},
      {"embedded zero", std::string("AB\0CD", 5), SIZE_MAX, B("AB"), 0},
      {"short write", "ABCD", 3, B("ABC"), -1},
      {"short of the text, not of the zero", std::string("AB\0CD", 5), 2, B("AB"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AcceptOnlyPerWrite(c.acceptPerWrite);
    SerialLink link(device);
    link.Open("COM1", 9600);

    // c_str() passes a bare pointer, so the length ends at the first zero. "AB\0CD" counts as 2
    // bytes, and a device that takes 2 has taken it whole, which gives 0; 3 taken of the 4 in
    // "ABCD" give -1.
    EXPECT_EQ(link.Write(c.text.c_str()), c.expectResult);
    ASSERT_EQ(device.Writes().size(), 1u) << "one write, never retried";
    EXPECT_EQ(device.Writes()[0], c.expectSent);
  }
}

// Every write carries a limit from its length and Open's rate: for each byte twice its line time
// at ten bits, rounded up to whole milliseconds, and two seconds of grace.
TEST(WriteTimeout, IsTwiceEachBytesLineTimeInWholeMillisecondsAndTwoSeconds) {
  struct Case {
    const char* name;
    size_t bytes;
    int32_t baud;
    uint32_t expectMs;
  };
  const std::vector<Case> cases = {
      {"nothing", 0, 9600, 2000},
      {"one byte at 9600, rounded up", 1, 9600, 2003},
      {"each byte rounded up alone: 40 at 9600 are 3 ms each", 40, 9600, 2120},
      {"960 bytes at 9600", 960, 9600, 2000 + 2880},
      {"a byte at 19200", 1, 19200, 2002},
      {"a byte at 20000: exactly 1 ms", 1, 20000, 2001},
      {"a byte at 32767", 1, 32767, 2001},
      {"a megabyte at 9600", 1 << 20, 9600, 2000 + 3 * (1 << 20)},
      {"1,000 bytes at 110", 1000, 110, 2000 + 182000},
      {"a byte at 1 baud", 1, 1, 22000},
      {"rate 0 counts as 110", 10, 0, 3820},
      {"negative rate counts as 110", 10, -28672, 3820},
      {"more than 49 days is cut to that", size_t{1} << 28, 1, UINT32_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(torvadex::WriteTimeoutMs(c.bytes, c.baud), c.expectMs);
  }
}

// A line held by flow control delays a write until it is let go, within the limit; held longer,
// the write ends at its limit with -1 rather than blocking the caller for good.
TEST_F(SerialLinkTest, WriteOnAHeldLineEndsAtItsTimeOut) {
  struct Case {
    const char* name;
    int32_t baud;
    uint64_t heldUntilMs;
    int expectResult;
    uint64_t expectEndMs;
    Bytes expectSent;
  };
  const std::vector<Case> cases = {
      {"let go within the limit", 9600, 1500, 0, 1500, B("ABC")},
      {"let go at the limit", 9600, 2009, 0, 2009, B("ABC")},
      {"let go a millisecond later", 9600, 2010, -1, 2009, B("")},
      {"held for good", 9600, ScriptedSerialDevice::kForever, -1, 2009, B("")},
      {"held for good at 1200 baud", 1200, ScriptedSerialDevice::kForever, -1, 2051, B("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.HoldLineUntil(c.heldUntilMs);
    SerialLink link(device);
    link.Open("COM1", c.baud);
    EXPECT_EQ(link.Write("ABC"), c.expectResult);
    EXPECT_EQ(device.NowMs(), c.expectEndMs);
    EXPECT_EQ(device.Sent(), c.expectSent);
    EXPECT_EQ(device.WriteTimeoutsMs(), std::vector<uint32_t>{torvadex::WriteTimeoutMs(3, c.baud)});
  }
}

TEST_F(SerialLinkTest, WriteOfAnEmptyTextSendsNothing) {
  OpenLink();
  EXPECT_EQ(link_.Write(""), 0);
  // The first byte is already the zero, so the text is empty to the link although two letters
  // follow.
  EXPECT_EQ(link_.Write(std::string("\0AB", 3).c_str()), 0);
  EXPECT_TRUE(device_.Writes().empty());
}

TEST_F(SerialLinkTest, ReadSetsGapAndTotalLimitsBeforeEveryRead) {
  struct Case {
    int seconds;
    uint32_t expectTotalMs;
  };
  const std::vector<Case> cases = {
      {1, 1000},
      {3, 3000},
      {20, 20000},
      // The longest limit the driver can hold; a larger one is capped there, never wrapped short.
      {4294967, 4294967000u},
      {4294968, 4294967000u},
      {INT_MAX, 4294967000u},
  };
  OpenLink();
  // One waiting byte for each row lets the reads finish at once. The limits of almost 50 days are
  // thus recorded without being waited out.
  device_.ArriveAt(0, Bytes(cases.size(), 0x41));
  for (const Case& c : cases) {
    uint8_t byte = 0;
    EXPECT_EQ(link_.Read(&byte, 1, c.seconds), 0);
  }
  ASSERT_EQ(device_.Reads().size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].seconds);
    EXPECT_EQ(device_.Reads()[i].timeouts.intervalMs, kGapMs);
    // 4294967 seconds are 4294967000 ms, just under UINT32_MAX at 4294967295. One second more
    // would wrap to 704 ms in 32 bits, and a caller asking for the longest wait would get less
    // than a second.
    EXPECT_EQ(device_.Reads()[i].timeouts.totalMs, cases[i].expectTotalMs);
  }
}

TEST_F(SerialLinkTest, ReadSucceedsOnlyWithTheWholeCount) {
  struct Case {
    const char* name;
    uint64_t arriveAtMs;
    Bytes arriving;
    int count;
    int seconds;
    int expectResult;
    uint64_t expectEndMs;
  };
  const std::vector<Case> cases = {
      {"one byte at once", 0, B("\xaa"), 1, 20, 0, 0},
      {"one byte late in the limit", 19999, B("\xaa"), 1, 20, 0, 19999},
      {"one byte after the limit", 20001, B("\xaa"), 1, 20, -1, 20000},
      {"all bytes", 500, B("OK!"), 3, 5, 0, 500},
      {"fewer bytes, then silence", 500, B("OK"), 3, 5, -1, 500 + kGapMs},
      {"silence", 0, Bytes{}, 1, 3, -1, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(c.arriveAtMs, c.arriving);
    SerialLink link(device);
    link.Open("COM1", 9600);

    // Larger than the greatest count in the table, 3, so buffer[got] below stays in range even
    // when all the bytes arrive.
    uint8_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), kUntouched);
    // The result is 0 for the whole count and -1 for anything less. With two of three bytes at
    // 500, the gap limit ends the read at 1500, long before the total of 5000. With no byte at all
    // the gap never starts, and the read lasts its total of 3000.
    EXPECT_EQ(link.Read(buffer, c.count, c.seconds), c.expectResult);
    EXPECT_EQ(device.NowMs(), c.expectEndMs);
    // What did arrive is in the buffer even when the read failed; nothing is added after it.
    const size_t got = device.Reads().at(0).received;
    EXPECT_EQ(Bytes(buffer, buffer + got), Bytes(c.arriving.begin(), c.arriving.begin() + got));
    EXPECT_EQ(buffer[got], kUntouched);
  }
}

TEST_F(SerialLinkTest, ReadWithoutPositiveTimeOutTakesOnlyWhatWaits) {
  // Negative seconds must become a total of 0 before they are turned into unsigned milliseconds:
  // -1 times 1000 would be 4294966296 there, a wait of almost 50 days.
  for (int seconds : {0, -1, INT_MIN}) {
    SCOPED_TRACE(seconds);
    ScriptedSerialDevice device;
    device.ArriveAt(0, B("A"));
    // Due one millisecond later, so a read that waits at all would return it and move the clock
    // off 0.
    device.ArriveAt(1, B("B"));
    SerialLink link(device);
    link.Open("COM1", 9600);

    uint8_t byte = 0;
    EXPECT_EQ(link.Read(&byte, 1, seconds), 0);
    EXPECT_EQ(byte, 'A');
    EXPECT_EQ(link.Read(&byte, 1, seconds), -1) << "B has not arrived yet and must not be waited for";
    EXPECT_EQ(device.NowMs(), 0u);
    for (const auto& read : device.Reads()) EXPECT_EQ(read.timeouts.totalMs, 0u);
  }
}

TEST_F(SerialLinkTest, ReadCountOfZeroSucceedsAndANegativeOneIsRefused) {
  OpenLink();
  device_.ArriveAt(0, B("A"));
  uint8_t byte = kUntouched;
  EXPECT_EQ(link_.Read(&byte, 0, 5), 0);
  // Converted to an unsigned length, -1 would become a huge count for a buffer of one byte, so the
  // link has to refuse it before the device is called.
  EXPECT_EQ(link_.Read(&byte, -1, 5), -1);
  EXPECT_EQ(byte, kUntouched);
  EXPECT_EQ(device_.NowMs(), 0u);
  // Handing a count of zero on to the device is allowed, so this looks at the counts and not at
  // how many reads there were.
  for (const auto& read : device_.Reads()) EXPECT_EQ(read.count, 0u) << "a negative count reached the driver";
}

TEST_F(SerialLinkTest, ReadByteWithoutTriesReadsNothing) {
  OpenLink();
  device_.ArriveAt(0, B("A"));
  // Here zero differs from zero seconds in Read: without a try, even the byte that already waits
  // is not taken.
  for (int tries : {0, -1, INT_MIN}) {
    uint8_t byte = 0;
    EXPECT_EQ(link_.ReadByte(&byte, tries), -1) << tries;
  }
  EXPECT_TRUE(device_.Reads().empty());
  EXPECT_EQ(device_.NowMs(), 0u);
}

TEST_F(SerialLinkTest, ReadByteAgainstSilenceLastsOneSecondPerTry) {
  for (int tries : {1, 3, 20}) {
    SCOPED_TRACE(tries);
    ScriptedSerialDevice device;
    SerialLink link(device);
    link.Open("COM1", 9600);

    uint8_t byte = 0;
    EXPECT_EQ(link.ReadByte(&byte, tries), -1);
    EXPECT_EQ(device.NowMs(), static_cast<uint64_t>(tries) * 1000);
    // Twenty tries must be twenty reads of one second, not one read of twenty, although the clock
    // would show the same.
    ASSERT_EQ(device.Reads().size(), static_cast<size_t>(tries));
    for (const auto& read : device.Reads()) {
      EXPECT_EQ(read.count, 1u);
      EXPECT_EQ(read.timeouts.totalMs, 1000u);
      EXPECT_EQ(read.timeouts.intervalMs, kGapMs);
    }
  }
}

TEST_F(SerialLinkTest, ReadByteStopsAtTheFirstTryThatDelivers) {
  struct Case {
    const char* name;
    uint64_t arriveAtMs;
    int tries;
    int expectResult;
    size_t expectReads;
    uint64_t expectEndMs;
  };
  const std::vector<Case> cases = {
      {"at once", 0, 5, 0, 1, 0},
      {"in the third try", 2500, 5, 0, 3, 2500},
      {"after the last try", 3500, 3, -1, 3, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(c.arriveAtMs, B("\x42"));
    SerialLink link(device);
    link.Open("COM1", 9600);

    uint8_t byte = 0;
    // A byte at 2500 falls into the third try, which runs from 2000 to 3000: the first two end
    // empty, and the fourth and fifth are not made. With three tries all is over at 3000, so a
    // byte at 3500 comes too late.
    EXPECT_EQ(link.ReadByte(&byte, c.tries), c.expectResult);
    if (c.expectResult == 0) {
      EXPECT_EQ(byte, 0x42);
    }
    EXPECT_EQ(device.Reads().size(), c.expectReads);
    EXPECT_EQ(device.NowMs(), c.expectEndMs);
  }
}

TEST_F(SerialLinkTest, CloseReleasesThePortOnceAndLeavesTheLinkNotOpen) {
  OpenLink();
  link_.Close();
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_FALSE(link_.IsOpen());
  // A second Close is allowed and changes nothing.
  link_.Close();
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_EQ(link_.Write("A"), -1);

  link_.Open("COM1", 9600);  // a closed link can be opened again
  EXPECT_TRUE(link_.IsOpen());
  EXPECT_TRUE(device_.IsOpen());
}

// A stop requested while a read waits ends that read at that moment, cancelled; every read
// after it fails at once without reaching the driver, while writes still go whole, for the
// ending an operation gives its device. A stop of another call's source moves no read.
TEST(SerialLinkStop, EndsTheWaitAndEveryReadAfterItButNoWrite) {
  struct Case {
    const char* name;
    int tries;             // ReadByte's, where the wait is one
    uint64_t stopAtMs;
    bool ownToken;         // the link holds the token of the source that is stopped
    int expectResult;
    torvadex::Reason expectReason;
    uint64_t expectEndMs;
    size_t expectReads;
  };
  using torvadex::Reason;
  const std::vector<Case> cases = {
      {"in the middle of a 20-second wait", 0, 7250, true, -1, Reason::kCancelled, 7250, 1},
      {"in the third of five tries: no later try", 5, 2400, true, -1, Reason::kCancelled, 2400, 3},
      {"at the moment the byte would come: the stop goes first", 0, 9000, true, -1, Reason::kCancelled, 9000, 1},
      {"another call's stop", 0, 7250, false, 0, Reason::kNone, 9000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(9000, B("\xaa"));
    std::stop_source ours;
    std::stop_source other;
    device.RequestStopAt(c.stopAtMs, c.ownToken ? ours : other);
    SerialLink link(device, ours.get_token());
    link.Open("COM1", 9600);

    uint8_t byte = 0;
    const torvadex::DeviceResult result = c.tries > 0 ? link.ReadByte(&byte, c.tries) : link.Read(&byte, 1, 20);
    EXPECT_EQ(result, c.expectResult);
    EXPECT_EQ(result.Why(), c.expectReason);
    EXPECT_EQ(device.NowMs(), c.expectEndMs);
    EXPECT_EQ(device.Reads().size(), c.expectReads);
    EXPECT_EQ(link.StopRequested(), c.ownToken);
    if (!c.ownToken) continue;

    EXPECT_EQ(link.Read(&byte, 1, 20).Why(), Reason::kCancelled);
    EXPECT_EQ(link.ReadByte(&byte, 20).Why(), Reason::kCancelled);
    EXPECT_EQ(link.ReadByte(&byte, 0).Why(), Reason::kCancelled);
    EXPECT_EQ(device.Reads().size(), c.expectReads) << "no read reached the driver after the stop";
    EXPECT_EQ(link.Write("\x1bR"), 0);
    EXPECT_EQ(device.Writes().back(), B("\x1bR"));
    EXPECT_EQ(device.NowMs(), c.expectEndMs) << "nothing waited";
  }
}

// A stop that comes while a write waits on a held line cuts nothing: the write goes whole when
// the line is let go, and only the read after it ends, at once.
TEST(SerialLinkStop, AWriteGoesWholeWhateverTheStop) {
  ScriptedSerialDevice device;
  device.HoldLineUntil(1500);
  std::stop_source source;
  device.RequestStopAt(700, source);
  SerialLink link(device, source.get_token());
  link.Open("COM1", 9600);
  EXPECT_EQ(link.Write("\x1bS0103"), 0);
  EXPECT_EQ(device.Sent(), B("\x1bS0103"));
  EXPECT_TRUE(link.StopRequested());
  uint8_t byte = 0;
  EXPECT_EQ(link.Read(&byte, 1, 20).Why(), torvadex::Reason::kCancelled);
  EXPECT_EQ(device.NowMs(), 1500u);
}

// Asked before the read, the stop keeps it from the driver; a link that is not open still says
// so first.
TEST(SerialLinkStop, RequestedBeforeAReadKeepsItFromTheDriver) {
  ScriptedSerialDevice device;
  device.ArriveAt(0, B("\xaa"));
  std::stop_source source;
  source.request_stop();
  SerialLink link(device, source.get_token());
  uint8_t byte = 0;
  EXPECT_EQ(link.Read(&byte, 1, 5).Why(), torvadex::Reason::kNoPort);
  link.Open("COM1", 9600);
  EXPECT_EQ(link.Read(&byte, 1, 5).Why(), torvadex::Reason::kCancelled);
  EXPECT_TRUE(device.Reads().empty());
  EXPECT_EQ(byte, 0);
}

TEST(SerialLinkLifetime, DestructorReleasesThePort) {
  ScriptedSerialDevice device;
  {
    // The link borrows the device and does not own it. The inner block ends the link first, so the
    // device can still be asked whether its port was released.
    SerialLink link(device);
    link.Open("COM1", 9600);
    ASSERT_TRUE(device.IsOpen());
  }
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
