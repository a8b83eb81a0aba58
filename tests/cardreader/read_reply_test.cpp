// The reply collector in virtual time: where a reply begins and ends, the zero byte, the tries
// for every byte, and what happens when a reply does not fit its area.
#include "cardreader/read_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardreader/parse_track_reply.h"
#include "tests/cardreader/guarded_area.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::ByteSet;
using torvadex::kTrackReplyOpening;
using torvadex::kTrackReplyStop;
using torvadex::ReadReply;
using torvadex::SerialLink;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::GuardedArea;
using torvadex::testing::ScriptedSerialDevice;

constexpr ByteSet kStatusOpening{0x1B};
constexpr ByteSet kStatusStop{'p', 'q'};
constexpr size_t kReplyArea = 300;
constexpr size_t kStatusArea = 8;

Bytes Repeat(char byte, size_t count) { return Bytes(count, static_cast<uint8_t>(byte)); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ReadReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { link_.Open("COM1", 9600); }

  size_t BytesTaken() const {
    return static_cast<size_t>(std::ranges::count_if(device_.Reads(), [](const auto& read) { return read.received == 1; }));
  }

  ScriptedSerialDevice device_;
  SerialLink link_{device_};
};

TEST_F(ReadReplyTest, TrackReplyBeginsAgainAtOpeningBytesAndEndsAtTheFirstStopByte) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    std::string reply;  // the area's text; the zero byte at `result` is checked apart
    size_t taken;       // bytes the collector read from the port
  };
  const std::vector<Case> cases = {
      {"lead-in thrown away at ';'", B("xy;12?\x1c"), 5, ";12?\x1c", 7},
      {"';' after '?' does not begin again", B(";1?;2?\x1c"), 7, ";1?;2?\x1c", 7},
      {"every opening byte begins again", B("\x02" "ab\x1b" "cd+ef\r"), 4, "+ef\r", 10},
      {"'+' after '?' does not begin again", B(";1?+2\x03"), 6, ";1?+2\x03", 6},
      {"ends at ETX, later bytes left unread", B(";1\x03" "99\x1c"), 3, ";1\x03", 3},
      {"a lone stop byte", B("\x1c"), 1, "\x1c", 1},
      {"opening byte directly followed by stop", B("55;\r"), 2, ";\r", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.answer);
    SerialLink link(device);
    link.Open("COM1", 9600);
    GuardedArea<uint8_t, kReplyArea> area;
    EXPECT_EQ(ReadReply(link, area.Area(), kTrackReplyOpening, kTrackReplyStop, 3), c.result);
    EXPECT_EQ(area.Text(), c.reply);
    EXPECT_EQ(area[static_cast<size_t>(c.result)], 0);
    EXPECT_EQ(device.Reads().size(), c.taken);
    EXPECT_TRUE(area.GuardIntact());
  }
}

// The zero byte belongs to both sets: it begins the reply again (unless it follows '?') and
// always ends it, whatever sets the caller gives.
TEST_F(ReadReplyTest, ZeroByteBeginsAgainAndEnds) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    Bytes area;  // the first result + 1 bytes of the area
  };
  const std::vector<Case> cases = {
      {"after data", Bytes{';', '1', '2', 0, '9', 0x1c}, 1, Bytes{0, 0}},
      {"after '?'", Bytes{';', '1', '?', 0, 0x1c}, 4, Bytes{';', '1', '?', 0, 0}},
      {"first byte", Bytes{0, 0x1c}, 1, Bytes{0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.answer);
    SerialLink link(device);
    link.Open("COM1", 9600);
    GuardedArea<uint8_t, kReplyArea> area;
    const ByteSet nothing{};
    ASSERT_EQ(ReadReply(link, area.Area(), nothing, kTrackReplyStop, 3), c.result);
    EXPECT_EQ(Bytes(area.Area().begin(), area.Area().begin() + c.result + 1), c.area);
  }
}

TEST_F(ReadReplyTest, StatusReplyBeginsAtEscAndEndsAtPOrQ) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"done", B("\x1bp"), 2, "\x1bp"},
      {"fault", B("\x1b" "01q"), 4, "\x1b" "01q"},
      {"noise before ESC", B("zz\x1bp"), 2, "\x1bp"},
      {"second ESC begins again", B("\x1b" "1\x1b" "2p"), 3, "\x1b" "2p"},
      {"no ESC at all", B("p"), 1, "p"},
      {"seven bytes fill the area", B("\x1b" "12345p"), 7, "\x1b" "12345p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.answer);
    SerialLink link(device);
    link.Open("COM1", 9600);
    GuardedArea<uint8_t, kStatusArea> area;
    EXPECT_EQ(ReadReply(link, area.Area(), kStatusOpening, kStatusStop, 3), c.result);
    EXPECT_EQ(area.Text(), c.reply);
    EXPECT_TRUE(area.GuardIntact());
  }
}

// A reply longer than its area allows since its last opening byte fails at once: the byte that
// does not fit is the last one read, and nothing lands past the area.
TEST_F(ReadReplyTest, ReplyThatDoesNotFitFailsAtOnceWithoutOverrunningTheArea) {
  struct Case {
    const char* name;
    size_t areaSize;
    Bytes answer;
    int result;
    size_t taken;
  };
  const std::vector<Case> cases = {
      {"299 bytes fill the reply area", kReplyArea, Cat({Repeat('1', 298), B("\x1c")}), 299, 299},
      {"300 bytes do not", kReplyArea, Cat({Repeat('1', 299), B("\x1c")}), -1, 300},
      {"10,000 bytes without a stop byte", kReplyArea, Repeat('7', 10'000), -1, 300},
      {"opening byte at the limit begins again", kReplyArea, Cat({Repeat('1', 299), B(";5\x1c")}), 3, 302},
      {"8-byte status reply", kStatusArea, B("\x1b" "123456p"), -1, 8},
      {"100-byte status reply", kStatusArea, Cat({B("\x1b"), Repeat('x', 98), B("p")}), -1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.answer);
    SerialLink link(device);
    link.Open("COM1", 9600);
    GuardedArea<uint8_t, kReplyArea> area;
    const auto span = area.Area().first(c.areaSize);
    EXPECT_EQ(ReadReply(link, span, c.areaSize == kStatusArea ? kStatusOpening : kTrackReplyOpening,
                        c.areaSize == kStatusArea ? kStatusStop : kTrackReplyStop, 3),
              c.result);
    EXPECT_EQ(device.Reads().size(), c.taken);
    EXPECT_TRUE(std::all_of(area.Area().begin() + static_cast<std::ptrdiff_t>(c.areaSize), area.Area().end(),
                            [](uint8_t value) { return value == GuardedArea<uint8_t, kReplyArea>::kMarker; }));
    EXPECT_TRUE(area.GuardIntact());
  }
}

TEST_F(ReadReplyTest, AreaWithoutRoomForAByteAndItsTerminatorFails) {
  device_.ArriveAt(0, B("\x1c"));
  GuardedArea<uint8_t, 1> area;
  EXPECT_EQ(ReadReply(link_, area.Area(), kTrackReplyOpening, kTrackReplyStop, 3), -1);
  EXPECT_TRUE(area.GuardIntact());
}

// Every byte, the first and each later one, gets `tries` one-second reads of one byte; the reply
// as a whole has no limit while bytes keep coming.
TEST_F(ReadReplyTest, EveryByteGetsItsTriesAndTheWholeReplyHasNoLimit) {
  struct Arrival {
    uint64_t atMs;
    char byte;
  };
  struct Case {
    const char* name;
    int tries;
    std::vector<Arrival> arrivals;
    int result;
    uint64_t endMs;
  };
  const std::vector<Case> cases = {
      {"first byte within the tries", 3, {{2500, '\x1c'}}, 1, 2500},
      {"first byte too late", 3, {{3500, '\x1c'}}, -1, 3000},
      {"later byte within its own tries", 3, {{100, ';'}, {3000, '1'}, {5900, '\x1c'}}, 3, 5900},
      {"later byte too late", 3, {{100, ';'}, {3200, '\x1c'}}, -1, 3100},
      {"one try", 1, {{900, ';'}, {1950, '\x1c'}}, -1, 1900},
      {"no tries: not even a waiting byte is taken", 0, {{0, '\x1c'}}, -1, 0},
      {"negative tries", -2, {{0, '\x1c'}}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    for (const Arrival& arrival : c.arrivals) device.ArriveAt(arrival.atMs, Bytes{static_cast<uint8_t>(arrival.byte)});
    SerialLink link(device);
    link.Open("COM1", 9600);
    GuardedArea<uint8_t, kReplyArea> area;
    EXPECT_EQ(ReadReply(link, area.Area(), kTrackReplyOpening, kTrackReplyStop, c.tries), c.result);
    EXPECT_EQ(device.NowMs(), c.endMs);
    for (const auto& read : device.Reads()) {
      EXPECT_EQ(read.count, 1u);
      EXPECT_EQ(read.timeouts.totalMs, 1000u);
    }
  }
}

TEST_F(ReadReplyTest, LongSlowReplyWithRestartsIsCollectedToItsEnd) {
  // 10,000 bytes over almost three virtual hours, each within its tries, a ';' every 100 bytes.
  Bytes answer;
  for (int block = 0; block < 100; ++block) {
    answer.push_back(';');
    answer.insert(answer.end(), 99, '4');
  }
  answer.back() = 0x1c;
  uint64_t at = 0;
  for (uint8_t byte : answer) device_.ArriveAt(at += 900, Bytes{byte});
  GuardedArea<uint8_t, kReplyArea> area;
  EXPECT_EQ(ReadReply(link_, area.Area(), kTrackReplyOpening, kTrackReplyStop, 1), 100);
  EXPECT_EQ(area.Text(), ";" + std::string(98, '4') + "\x1c");
  EXPECT_EQ(device_.NowMs(), at);
  EXPECT_EQ(BytesTaken(), answer.size());
}

}  // namespace
