// The reply collector in virtual time: where a reply begins and ends, the zero byte, the tries
// for every byte, and what happens when a reply does not fit its area.
#include "cardreader/read_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardreader/parse_track_reply.h"
#include "serial/reply_bound.h"
#include "tests/cardreader/guarded_area.h"
#include "tests/cardreader/reader_bytes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::ByteSet;
using torvadex::kTrackReplyOpening;
using torvadex::kTrackReplyStop;
using torvadex::ReadReply;
using torvadex::SerialLink;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::Cat;
using torvadex::testing::GuardedArea;
using torvadex::testing::LongStatus;
using torvadex::testing::ScriptedSerialDevice;

constexpr ByteSet kStatusOpening{0x1B};
constexpr ByteSet kStatusStop{'p', 'q'};
constexpr ByteSet kNoOpening{};
constexpr size_t kReplyArea = 300;
constexpr size_t kStatusArea = 8;
constexpr size_t kLargestArea = kReplyArea;

struct Sets {
  ByteSet opening;
  ByteSet stop;
};
constexpr Sets kTrackSets{kTrackReplyOpening, kTrackReplyStop};
constexpr Sets kStatusSets{kStatusOpening, kStatusStop};

struct Outcome {
  int result;
  std::string text;  // the area's zero-terminated text
  Bytes head;        // the first result + 1 bytes of the area, terminator included
  size_t reads;      // one-byte reads the collector made
  uint64_t endMs;
  bool untouchedPastArea;
};

// Runs the collector on an open link over the device, into an area of areaSize bytes.
Outcome Collect(ScriptedSerialDevice& device, const Sets& sets, int tries = 3, size_t areaSize = kReplyArea) {
  SerialLink link(device);
  link.Open("COM1", 9600);
  GuardedArea<uint8_t, kLargestArea> area;
  Outcome outcome{};
  outcome.result = ReadReply(link, area.Area().first(areaSize), sets.opening, sets.stop, tries);
  outcome.text = area.Text();
  if (outcome.result >= 0) {
    outcome.head = Bytes(area.Area().begin(), area.Area().begin() + outcome.result + 1);
  }
  outcome.reads = device.Reads().size();
  outcome.endMs = device.NowMs();
  outcome.untouchedPastArea = area.UntouchedFrom(areaSize);
  return outcome;
}

Outcome CollectAnswer(const Bytes& answer, const Sets& sets, size_t areaSize = kReplyArea) {
  ScriptedSerialDevice device;
  device.ArriveAt(0, answer);
  return Collect(device, sets, 3, areaSize);
}

Bytes Terminated(const std::string& text) { return Cat({B(text), Bytes{0}}); }

TEST(ReadReply, TrackReplyBeginsAgainAtOpeningBytesAndEndsAtTheFirstStopByte) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    std::string reply;
    size_t reads;  // bytes taken from the port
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
    const Outcome outcome = CollectAnswer(c.answer, kTrackSets);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.head, Terminated(c.reply));
    EXPECT_EQ(outcome.reads, c.reads);
    EXPECT_TRUE(outcome.untouchedPastArea);
  }
}

// The zero byte belongs to both sets: it begins the reply again (unless it follows '?') and
// always ends it, whatever sets the caller gives.
TEST(ReadReply, ZeroByteBeginsAgainAndEnds) {
  struct Case {
    const char* name;
    Bytes answer;
    int result;
    Bytes head;
  };
  const std::vector<Case> cases = {
      {"after data", Bytes{';', '1', '2', 0, '9', 0x1c}, 1, Bytes{0, 0}},
      {"after '?'", Bytes{';', '1', '?', 0, 0x1c}, 4, Bytes{';', '1', '?', 0, 0}},
      {"first byte", Bytes{0, 0x1c}, 1, Bytes{0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = CollectAnswer(c.answer, Sets{kNoOpening, kTrackReplyStop});
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.head, c.head);
  }
}

TEST(ReadReply, StatusReplyBeginsAtEscAndEndsAtPOrQ) {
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
    const Outcome outcome = CollectAnswer(c.answer, kStatusSets, kStatusArea);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.head, Terminated(c.reply));
    EXPECT_TRUE(outcome.untouchedPastArea);
  }
}

// A reply longer than its area allows since its last opening byte fails at once: the byte that
// does not fit is the last one read, and nothing lands past the area.
TEST(ReadReply, ReplyThatDoesNotFitFailsAtOnceWithoutOverrunningTheArea) {
  struct Case {
    const char* name;
    Sets sets;
    size_t areaSize;
    Bytes answer;
    int result;
    size_t reads;
  };
  const Bytes digits299(299, '1');
  const std::vector<Case> cases = {
      {"299 bytes fill the reply area", kTrackSets, kReplyArea, Cat({Bytes(298, '1'), B("\x1c")}), 299, 299},
      {"300 bytes do not", kTrackSets, kReplyArea, Cat({digits299, B("\x1c")}), -1, 300},
      {"10,000 bytes without a stop byte", kTrackSets, kReplyArea, Bytes(10'000, '7'), -1, 300},
      {"opening byte at the limit begins again", kTrackSets, kReplyArea, Cat({digits299, B(";5\x1c")}), 3, 302},
      {"8-byte status reply", kStatusSets, kStatusArea, LongStatus(6), -1, 8},
      {"100-byte status reply", kStatusSets, kStatusArea, LongStatus(98), -1, 8},
      {"no room for a byte and its terminator", kTrackSets, 1, B("\x1c"), -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = CollectAnswer(c.answer, c.sets, c.areaSize);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.reads, c.reads);
    EXPECT_TRUE(outcome.untouchedPastArea);
  }
}

// Every byte, the first and each later one, gets `tries` one-second reads of one byte; the reply
// as a whole has no limit while bytes keep coming.
TEST(ReadReply, EveryByteGetsItsTriesAndTheWholeReplyHasNoLimit) {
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
    const Outcome outcome = Collect(device, kTrackSets, c.tries);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.endMs, c.endMs);
    for (const auto& read : device.Reads()) {
      EXPECT_EQ(read.count, 1u);
      EXPECT_EQ(read.timeouts.totalMs, 1000u);
    }
  }
}

TEST(ReadReply, LongSlowReplyWithRestartsIsCollectedToItsEnd) {
  // 4,000 bytes over an hour of virtual time, each within its one try, a ';' every 100.
  Bytes answer;
  for (int block = 0; block < 40; ++block) {
    answer.push_back(';');
    answer.insert(answer.end(), 99, '4');
  }
  answer.back() = 0x1c;
  ScriptedSerialDevice device;
  uint64_t at = 0;
  for (uint8_t byte : answer) device.ArriveAt(at += 900, Bytes{byte});
  const Outcome outcome = Collect(device, kTrackSets, 1);
  EXPECT_EQ(outcome.result, 100);
  EXPECT_EQ(outcome.text, ";" + std::string(98, '4') + "\x1c");
  EXPECT_EQ(outcome.endMs, 3'600'000u);
  EXPECT_EQ(outcome.endMs, at);
  EXPECT_EQ(outcome.reads, answer.size());
}

// A device that never stops sending gets a bound in bytes, not in time: restarts at opening
// bytes keep the area from filling, so only the count of bytes taken ends such a stream.
TEST(ReadReply, ReplyTakesAtMostItsBoundInBytes) {
  constexpr size_t kBound = torvadex::kMostBytesPerReply;
  const auto stream = [](size_t count, const char* tail) { return Cat({Bytes(count, ';'), B(tail)}); };
  struct Case {
    const char* name;
    Sets sets;
    size_t areaSize;
    Bytes answer;
    int result;
    size_t reads;
  };
  const std::vector<Case> cases = {
      {"a reply that ends on its last allowed byte", kTrackSets, kReplyArea, stream(kBound - 3, "1?\x1c"), 4, kBound},
      {"one byte more", kTrackSets, kReplyArea, stream(kBound - 2, "1?\x1c"), -1, kBound},
      {"endless opening bytes", kTrackSets, kReplyArea, Bytes(16 * kBound, ';'), -1, kBound},
      {"endless ESC to a status request", kStatusSets, kStatusArea, Bytes(16 * kBound, 0x1B), -1, kBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    // One byte a millisecond: every byte well within its tries, so only the bound can end it.
    for (size_t i = 0; i < c.answer.size(); ++i) device.ArriveAt(i + 1, Bytes{c.answer[i]});
    const Outcome outcome = Collect(device, c.sets, 3, c.areaSize);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.reads, c.reads);
    EXPECT_EQ(outcome.endMs, c.reads);
    EXPECT_TRUE(outcome.untouchedPastArea);
  }
}

}  // namespace
