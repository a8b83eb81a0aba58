// The magnetic stripe read against the scripted port, in virtual time: every byte sent, the
// result and both track texts for each answer of the device, and the waits for the card.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "tests/cardreader/guarded_area.h"
#include "tests/cardreader/reader_bytes.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::CardReaderPort;
using torvadex::kTrackAreaSize;
using torvadex::testing::B;
using torvadex::testing::Cat;
using torvadex::DeviceResult;
using torvadex::Reason;
using torvadex::testing::kModeM;
using torvadex::testing::kModeO;
using torvadex::testing::kReset;
using torvadex::testing::kStatusRequest;
using torvadex::testing::LongStatus;
using torvadex::testing::Bytes;
using torvadex::testing::GuardedArea;
using torvadex::testing::ScriptedSerialDevice;

using TrackBuffer = GuardedArea<char, kTrackAreaSize>;

const Bytes kReadTrack2 = B("\x1b]");
const Bytes kReadTrack3 = B("\x1bT]");
const Bytes kReadBoth = B("\x1b" "B]");
const Bytes kNone;

constexpr size_t kReadCommandWrite = 1;    // character mode first, then the read command
constexpr size_t kStatusRequestWrite = 2;  // after the reply

class ReadTracksTest : public ::testing::Test {
 protected:
  int Read(int selection, int tries = 3, int mode = 0) {
    return port_.ReadTracks(selection, mode, track2_.Area(), track3_.Area(), "COM2", tries);
  }
  void ExpectTracks(const std::string& track2, const std::string& track3) {
    EXPECT_EQ(track2_.Text(), track2);
    EXPECT_EQ(track3_.Text(), track3);
    EXPECT_TRUE(track2_.GuardIntact());
    EXPECT_TRUE(track3_.GuardIntact());
  }

  ScriptedSerialDevice device_;
  CardReaderPort port_{device_};
  TrackBuffer track2_;
  TrackBuffer track3_;
};

struct ReadCase {
  const char* name;
  int selection;
  int mode;
  Bytes answer;                 // the device's answer to the read command
  std::optional<Bytes> status;  // its answer to a status request, when it gives one
  Bytes sentAfterRead;          // what the reader receives after the read command
  int result;
  std::string track2;
  std::string track3;
  Reason reason = Reason::kNone;  // of a failed read: a bad swipe is the reader's, garbage is not
};

void RunReadCases(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AnswerWrite(kReadCommandWrite, c.answer);
    if (c.status) device.AnswerWrite(kStatusRequestWrite, *c.status);
    CardReaderPort port(device);
    TrackBuffer track2;
    TrackBuffer track3;
    const DeviceResult result = port.ReadTracks(c.selection, c.mode, track2.Area(), track3.Area(), "COM2", 3);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.reason);
    const Bytes& command = c.selection == 2 ? kReadTrack2 : c.selection == 3 ? kReadTrack3 : kReadBoth;
    EXPECT_EQ(device.Sent(), Cat({c.mode == 1 ? kModeO : kModeM, command, c.sentAfterRead}));
    EXPECT_EQ(track2.Text(), c.track2);
    EXPECT_EQ(track3.Text(), c.track3);
    EXPECT_TRUE(track2.GuardIntact());
    EXPECT_TRUE(track3.GuardIntact());
    EXPECT_EQ(device.OpenedName(), "COM2");
    EXPECT_EQ(device.OpenedBaud(), 9600);
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST(ReadTracks, WorkedAnswersDeliverBothTracks) {
  RunReadCases({
      {"letters, blank and separators", 0, 0, B("abc;12 34ABz=5?+99\x1c"), {}, kNone, 0, "1234", "=59"},
      {"lead-in, two framed tracks", 0, 0, B("\x05xx;4512=2512?;998877?\x1c"), {}, kNone, 0, "4512=2512", "998877"},
      {"mode O", 0, 1, B(";12=3?;45?\x1c"), {}, kNone, 0, "12=3", "45"},
      {"selection 1 reads both", 1, 0, B(";12?;45?\r"), {}, kNone, 0, "12", "45"},
      {"selection 4 reads both", 4, 0, B(";12?;45?\x03"), {}, kNone, 0, "12", "45"},
      {"negative selection reads both", -1, 1, B(";12?+45?\x1c"), {}, kNone, 0, "12", "45"},
      {"STX opens", 0, 0, B("99\x02" "12?\x1c"), {}, kNone, 0, "12", ""},
      {"ESC-led two-track reply needs no status", 0, 0, B("\x1b" "12?;3?\x1c"), {}, kNone, 0, "12", "3"},
  });
}

TEST(ReadTracks, SingleTrackReadsKeepOnlyTheSelectedTrack) {
  RunReadCases({
      {"track 2 of a two-track answer", 2, 0, B(";1234=56?;789?\x1c"), {}, kNone, 0, "1234=56", ""},
      {"track 3 after '+'", 3, 0, B("+9912=34?\x1c"), {}, kNone, 0, "", "9912=34"},
      {"track 3 of a two-track answer", 3, 1, B(";1234?;5678?\x1c"), {}, kNone, 0, "", "5678"},
      {"track 3 read, data only before a separator", 3, 0, B(";1234?\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"track 2 read, data only after a separator", 2, 0, B("+5678?\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"single track 2 \"00000\" is delivered", 2, 0, B(";00000?\x1c"), {}, kNone, 0, "00000", ""},
      {"single track 3 \"00000\" is delivered", 3, 0, B("+00000?\x1c"), {}, kNone, 0, "", "00000"},
  });
}

TEST(ReadTracks, UnreadTracksOfATwoTrackRead) {
  RunReadCases({
      {"track 2 \"00000\"", 0, 0, B(";00000?;5678?\x1c"), {}, kNone, 0, "", "5678"},
      {"track 3 \"00000\"", 0, 0, B(";1234?;00000?\x1c"), {}, kNone, 0, "1234", ""},
      {"both \"00000\"", 0, 0, B(";00000?;00000?\x1c"), {}, kNone, -1, "", "", Reason::kDeviceFailure},
      {"\"000000\" is a real track", 0, 0, B(";000000?;00000?\x1c"), {}, kNone, 0, "000000", ""},
      // Nothing is left once the unread track is emptied: a read without track data.
      {"track 2 \"00000\", track 3 absent", 0, 0, B(";00000?;?\x1c"), {}, kNone, -1, "", "", Reason::kDeviceFailure},
      {"track 2 absent, track 3 \"00000\"", 0, 0, B(";?;00000?\x1c"), {}, kNone, -1, "", "", Reason::kDeviceFailure},
      {"track 2 \"00000\" alone", 0, 0, B(";00000?\x1c"), {}, kNone, -1, "", "", Reason::kDeviceFailure},
  });
}

TEST(ReadTracks, OnlyCharactersFromBangToAtReachTheTracks) {
  RunReadCases({
      {"letters, blanks, controls, 7F, 80..FF", 0, 0,
       B(";!1\x80" "2\xff" "3a b\x7f" "4=\x01" "5@B\x1f" "6\xc1?\x1c"), {}, kNone, 0, "!1234=5@6", ""},
      {"nothing but dropped bytes", 0, 0, B(";abc \x90\x7f" "d?\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
  });
}

TEST(ReadTracks, ShortAndBrokenAnswers) {
  RunReadCases({
      {"one byte", 0, 0, B("\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"two bytes", 0, 0, B("1\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"three bytes: only the first counts", 0, 0, B("12\x1c"), {}, kNone, 0, "1", ""},
      {"three bytes led by the start sentinel", 0, 0, B(";1\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"zero byte ends the reply", 0, 0, Bytes{';', '1', '2', 0, '?', 0x1c}, {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"zero byte after '?'", 0, 0, Bytes{';', '1', '?', 0, 0x1c}, {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"';' after data throws it away", 0, 0, B(";11?9;22?\x1c"), {}, kNone, 0, "22", ""},
      {"no card swiped: nothing entered", 0, 0, kNone, {}, kReset, -1, "", "", Reason::kNothingEntered},
      {"answer breaks off", 2, 0, B(";1234"), {}, kReset, -1, "", "", Reason::kNoAnswer},
      // The reader's own word for a card it could not read, told apart from noise.
      {"the reader's read error", 0, 0, B("\x1b" "E\x1c"), {}, kNone, -1, "", "", Reason::kDeviceFailure},
  });
}

// A single-track reply led by ESC is only used once the status request says 'p'. No reset
// follows the status request on any of these paths.
TEST(ReadTracks, EscLedSingleTrackReplyAsksForStatus) {
  const Bytes longStatus = LongStatus(98);
  RunReadCases({
      {"status p", 2, 0, B("\x1b" "12?\x1c"), B("\x1bp"), kStatusRequest, 0, "12", ""},
      {"status p, track 3", 3, 0, B("\x1b" "A34?\x1c"), B("\x1b" "0p"), kStatusRequest, 0, "", "34"},
      {"status q", 2, 0, B("\x1b" "12?\x1c"), B("\x1bq"), kStatusRequest, -1, "", "", Reason::kDeviceFailure},
      {"no status", 3, 0, B("\x1b" "A34?\x1c"), {}, kStatusRequest, -1, "", "", Reason::kNoAnswer},
      {"status of 100 bytes", 2, 1, B("\x1b" "12?\x1c"), longStatus, kStatusRequest, -1, "", "", Reason::kBadAnswer},
      {"status p, reply without data", 2, 0, B("\x1b\x1c"), B("\x1bp"), kStatusRequest, -1, "", "", Reason::kBadAnswer},
  });
}

// A command the driver did not take whole: nothing is read, not even the answer waiting for
// it, and the reader is reset. Mode commands are two bytes, read commands more.
TEST_F(ReadTracksTest, ShortWriteFailsAtOnceAndResetsTheReader) {
  device_.AcceptOnlyPerWrite(2);
  device_.AnswerWrite(kReadCommandWrite, B(";12?\x1c"));
  EXPECT_EQ(Read(0), -1);
  EXPECT_EQ(device_.Writes(), (std::vector<Bytes>{kModeM, B("\x1b" "B"), kReset}));  // as far as taken
  EXPECT_TRUE(device_.Reads().empty());
  EXPECT_EQ(device_.NowMs(), 0u);
  EXPECT_FALSE(device_.IsOpen());
  ExpectTracks("", "");
}

TEST_F(ReadTracksTest, RefusedPortSendsNothingAndFailsAtOnce) {
  device_.RefuseOpen();
  device_.ArriveAt(0, B(";12?\x1c"));
  EXPECT_EQ(Read(0), -1);
  EXPECT_EQ(device_.OpenCount(), 1);
  EXPECT_TRUE(device_.Writes().empty());
  EXPECT_TRUE(device_.Reads().empty());
  EXPECT_EQ(device_.NowMs(), 0u);
  ExpectTracks("", "");
}

TEST_F(ReadTracksTest, AreasHoldOnlyTheNewTextsAfterEveryOutcome) {
  device_.AnswerWrite(kReadCommandWrite, B(";99?\x1c"));
  ASSERT_EQ(Read(2), 0);
  ExpectTracks("99", "");  // track 3 was filled with a marker before the call

  ScriptedSerialDevice silent;
  CardReaderPort port(silent);
  TrackBuffer track2;
  TrackBuffer track3;
  EXPECT_EQ(port.ReadTracks(0, 0, track2.Area(), track3.Area(), "COM2", 2), -1);
  EXPECT_EQ(track2.Text(), "");
  EXPECT_EQ(track3.Text(), "");
}

// A track of 149 characters fills its area; one more fails the read rather than delivering a
// cut card number. Either way nothing lands past the area.
TEST(ReadTracks, TrackLongerThanItsAreaFailsTheRead) {
  const std::string full(149, '5');
  const std::string over(150, '5');
  RunReadCases({
      {"track 2 of 149", 0, 0, B(";" + full + "?;1?\x1c"), {}, kNone, 0, full, "1"},
      {"track 2 of 150", 0, 0, B(";" + over + "?;1?\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"track 3 of 149", 3, 0, B("+" + full + "?\x1c"), {}, kNone, 0, "", full},
      {"track 3 of 150", 0, 0, B(";1?;" + over + "?\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
      {"track 2 of 296 in the longest reply", 2, 0, B(";" + std::string(297, '7') + "\x1c"), {}, kNone, -1, "", "", Reason::kBadAnswer},
  });
}

TEST_F(ReadTracksTest, AnswerOfTenThousandBytesWithoutStopFailsAtTheReplyAreaLimit) {
  device_.AnswerWrite(kReadCommandWrite, Bytes(10'000, '8'));
  EXPECT_EQ(Read(0), -1);
  EXPECT_EQ(device_.Reads().size(), 300u);  // reading stops at the byte that does not fit
  EXPECT_EQ(device_.Sent(), Cat({kModeM, kReadBoth, kReset}));
  ExpectTracks("", "");
}

// The cardholder has `tries` seconds to swipe: the first byte must come within that many
// one-second tries of the read command, and every later byte again within that many.
TEST_F(ReadTracksTest, CardMustArriveWithinTheTriesForEveryByte) {
  struct Case {
    const char* name;
    int tries;
    uint64_t delayMs;
    uint64_t gapMs;
    int result;
    uint64_t endMs;
  };
  const Bytes answer = B(";12?\x1c");
  const std::vector<Case> cases = {
      {"swiped in time", 5, 4500, 0, 0, 4500},
      {"swiped too late", 5, 5500, 0, -1, 5000},
      {"slow but steady bytes", 5, 0, 4500, 0, 4 * 4500},
      {"gap too long", 5, 0, 5500, -1, 5000},
      {"one try", 1, 700, 900, 0, 700 + 4 * 900},
      {"no tries", 0, 0, 0, -1, 0},
      {"negative tries", -3, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AnswerWrite(kReadCommandWrite, answer, c.delayMs, c.gapMs);
    CardReaderPort port(device);
    TrackBuffer track2;
    TrackBuffer track3;
    EXPECT_EQ(port.ReadTracks(2, 0, track2.Area(), track3.Area(), "COM2", c.tries), c.result);
    EXPECT_EQ(device.NowMs(), c.endMs);
    if (c.result < 0) {
      EXPECT_EQ(device.Writes().back(), kReset);
      EXPECT_EQ(device.WriteTimesMs().back(), c.endMs);
    } else {
      EXPECT_EQ(track2.Text(), "12");
    }
    for (const auto& read : device.Reads()) EXPECT_EQ(read.timeouts.totalMs, 1000u);
  }
}

TEST_F(ReadTracksTest, StatusReplyGetsTheTriesAgain) {
  device_.AnswerWrite(kReadCommandWrite, B("\x1b" "12?\x1c"), 1500);
  device_.AnswerWrite(kStatusRequestWrite, B("\x1bp"), 3500, 3500);
  EXPECT_EQ(Read(2, 4), 0);
  EXPECT_EQ(device_.WriteTimesMs().back(), 1500u);
  EXPECT_EQ(device_.NowMs(), 1500u + 3500 + 3500);
  ExpectTracks("12", "");
}

}  // namespace
