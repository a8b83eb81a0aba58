// The simulated card reader/writer on a line with a hand-driven clock: what it answers to each
// command, when, and what a write leaves on its card.
#include "sim/card_reader_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/recording_line.h"

namespace {

using torvadex::sim::CardReaderModel;
using torvadex::sim::DeviceModel;
using torvadex::sim::Line;
using torvadex::sim::MakeCardReaderModel;
using torvadex::testing::RecordingLine;

using Fault = CardReaderModel::Fault;

// Differs from the 300 ms that a model built without arguments takes below, so the tests show that
// the constructor's value is used.
constexpr int kSwipeMs = 250;

class CardReaderModelTest : public ::testing::Test {
 protected:
  // Each call makes a new model, so mode, card and status start afresh, while line_ is shared for
  // the whole test.
  void Use(CardReaderModel::Card card, Fault fault = Fault::kNone) {
    model_ = std::make_unique<CardReaderModel>(std::move(card), kSwipeMs, fault);
  }
  void Feed(const std::string& bytes) {
    for (char byte : bytes) model_->OnByte(static_cast<uint8_t>(byte), line_);
  }
  // Feeds the bytes at the given time and returns what the model sent in answer.
  std::vector<RecordingLine::Sent> At(int64_t ms, const std::string& bytes) {
    line_.AdvanceTo(ms);
    // The record is cleared after the clock has moved, so what is returned comes from these bytes
    // alone. An answer due later is already in it, with its due time.
    line_.Forget();
    Feed(bytes);
    return line_.SentSoFar();
  }

  RecordingLine line_;
  std::unique_ptr<DeviceModel> model_;
};

TEST_F(CardReaderModelTest, ReadAnswersAfterTheSwipeWithFramedTracks) {
  struct Case {
    const char* name;
    CardReaderModel::Card card;
    std::string commands;
    std::string answer;
  };
  // Literals are split after \x1b where the next character is a hex digit: "\x1bB" would be read
  // as one escape, not as ESC and B. Track 2 starts with ';', and in a two-track read track 3
  // starts with ';' in mode M and '+' in mode O. The third case shows that mode M holds at the
  // start.
  const std::vector<Case> cases = {
      {"both, mode M", {"1234", "=59"}, "\x1bM\x1b" "B]", ";1234?;=59?\x1c"},
      {"both, mode O", {"1234", "=59"}, "\x1bO\x1b" "B]", ";1234?+=59?\x1c"},
      {"mode M before any mode command", {"1", "2"}, "\x1b" "B]", ";1?;2?\x1c"},
      {"track 2", {"1234", "=59"}, "\x1bM\x1b]", ";1234?\x1c"},
      {"track 3", {"1234", "=59"}, "\x1bO\x1bT]", "+=59?\x1c"},
      {"both, no track 3", {"1234", ""}, "\x1bM\x1b" "B]", ";1234?;?\x1c"},
      {"both, no track 2", {"", "77"}, "\x1bO\x1b" "B]", ";?+77?\x1c"},
      {"track 2 not on the card", {"", "77"}, "\x1bM\x1b]", "\x1b" "E\x1c"},
      {"blank card", {"", ""}, "\x1bM\x1b" "B]", "\x1b" "E\x1c"},
      {"noise and repeated ESC are ignored", {"5", "6"}, "zz\x1b\x1b]", ";5?\x1c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.card);
    EXPECT_EQ(At(1000, c.commands), (std::vector<RecordingLine::Sent>{{1000 + kSwipeMs, c.answer}}));
  }
}

// ESC T and ESC B each need one more byte and get a wrong one here, Z is no command, and the last
// three bytes would be commands only after an ESC.
TEST_F(CardReaderModelTest, UnknownOrBrokenCommandsGetNoAnswer) {
  Use({"1", "2"});
  EXPECT_TRUE(At(0, "\x1bT" "x\x1b" "Bq\x1bZ]]j").empty());
}

TEST_F(CardReaderModelTest, StatusTellsHowTheLastReadWent) {
  Use({"1234", ""});
  At(0, "\x1bM\x1b]");
  EXPECT_EQ(At(1000, "\x1bj"), (std::vector<RecordingLine::Sent>{{1000, "\x1bp"}}));
  // This card has no track 3, so the read fails and the next status is q; the reset at 4000 brings
  // it back to p.
  At(2000, "\x1bT]");
  EXPECT_EQ(At(3000, "\x1bj"), (std::vector<RecordingLine::Sent>{{3000, "\x1bq"}}));
  At(4000, "\x1b" "0");
  EXPECT_EQ(At(4001, "\x1bj"), (std::vector<RecordingLine::Sent>{{4001, "\x1bp"}}));
}

TEST_F(CardReaderModelTest, WrittenTracksAreReadBackAfterTheWriteIsDone) {
  struct Case {
    const char* name;
    std::string data;
    std::string readBack;
  };
  // An 'A' parts the tracks in the data: "12=3A4455" writes 12=3 to track 2 and 4455 to track 3,
  // and a track with no data keeps what it had.
  const std::vector<Case> cases = {
      {"both", "12=3A4455", ";12=3?;4455?\x1c"},
      {"track 2 only keeps track 3", "98", ";98?;=59?\x1c"},
      {"track 3 only keeps track 2", "A66", ";1234?;66?\x1c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use({"1234", "=59"});
    // The status comes once the card has been swiped and written.
    EXPECT_EQ(At(100, "\x1bM\x1bt" + c.data + "\x1d\x1b\\\x1bj"),
              (std::vector<RecordingLine::Sent>{{100 + kSwipeMs, "\x1bp"}}));
    At(100 + kSwipeMs + 10, "\x1b" "0");
    EXPECT_EQ(At(1000, "\x1b" "B]"), (std::vector<RecordingLine::Sent>{{1000 + kSwipeMs, c.readBack}}));
  }
}

TEST_F(CardReaderModelTest, ResetDropsPendingAnswersAndAnUnfinishedWrite) {
  Use({"1234", "=59"});
  ASSERT_EQ(At(0, "\x1bt" "55A66\x1d\x1b\\\x1bj"), (std::vector<RecordingLine::Sent>{{kSwipeMs, "\x1bp"}}));
  line_.AdvanceTo(100);
  // Fed directly, since At would clear the record first and the check for an empty one would prove
  // nothing. The reset comes at 100, before the swipe at 250, so neither the status nor the write
  // takes place.
  Feed("\x1b" "0");
  EXPECT_TRUE(line_.SentSoFar().empty());  // the status that was due at the swipe is gone
  ASSERT_EQ(At(1000, "\x1b" "B]").size(), 1u);
  line_.AdvanceTo(1100);
  Feed("\x1b" "0");
  EXPECT_TRUE(line_.SentSoFar().empty());
  EXPECT_EQ(At(2000, "\x1b" "B]"), (std::vector<RecordingLine::Sent>{{2000 + kSwipeMs, ";1234?;=59?\x1c"}}));
}

TEST_F(CardReaderModelTest, FailedWritesLeaveTheCardAsItWas) {
  struct Case {
    const char* name;
    Fault fault;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"fault q", Fault::kStatusQ, "11A22"},
      {"nothing to write", Fault::kNone, ""},
      {"more than a card takes", Fault::kNone, std::string(5000, '7')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use({"1234", "=59"}, c.fault);
    EXPECT_EQ(At(0, "\x1bt" + c.data + "\x1d\x1b\\\x1bj"), (std::vector<RecordingLine::Sent>{{kSwipeMs, "\x1bq"}}));
    EXPECT_EQ(At(1000, "\x1b" "B]"), (std::vector<RecordingLine::Sent>{{1000 + kSwipeMs, ";1234?;=59?\x1c"}}));
  }
}

TEST_F(CardReaderModelTest, SilentDeviceAnswersNothing) {
  Use({"1234", "=59"}, Fault::kSilence);
  EXPECT_TRUE(At(0, "\x1bM\x1b" "B]\x1bj\x1bt" "1\x1d\x1b\\\x1bj\x1b" "0").empty());
}

// Each read or write takes the next swipe, the last serving the rest; a card of its own stays.
TEST_F(CardReaderModelTest, CommandsTakeTheSwipesInTurn) {
  // The four cards are swiped in this order. card=good puts in the model's current card, here
  // still the one with only 77 on track 3, and [50] sets the delay of its own swipe alone, while
  // the bad and good ones take 100 ms.
  model_ = MakeCardReaderModel(std::vector<std::string>{"swipe=100", "card=none", "card=bad", "card=[50]+77", "card=good"});
  using Sent = std::vector<RecordingLine::Sent>;
  // The read uses up the first swipe and sends nothing, and the status follows at once, not after
  // 100 ms.
  EXPECT_EQ(At(0, "\x1b]\x1bj"), (Sent{{0, "\x1bq"}})) << "no card: no tracks, the read failed";
  EXPECT_EQ(At(1000, "\x1bt" "55\x1d\x1b\\\x1bj"), (Sent{{1100, "\x1bq"}})) << "unreadable: not written";
  // Track 3 read alone starts with '+', though no mode O was sent.
  EXPECT_EQ(At(2000, "\x1bT]"), (Sent{{2050, "+77?\x1c"}})) << "its own card, at its own time";
  EXPECT_EQ(At(3000, "\x1b]"), (Sent{{3100, "\x1b" "E\x1c"}})) << "the same card again: no track 2 on it";
  EXPECT_EQ(At(4000, "\x1bT]"), (Sent{{4100, "+77?\x1c"}})) << "the last swipe serves the rest";
}

TEST(CardReaderModelArguments, BuildTheCardAndFaultsFromTheScenarioStep) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answer;  // to a mode M two-track read, at once when swipe=0 is given
    int64_t dueMs;
  };
  const std::string testCard = std::string(";") + torvadex::sim::kTestTrack2 + "?;" + torvadex::sim::kTestTrack3 + "?\x1c";
  // Only the first '=' ends an argument's name, so "track2=4000=12" gives the track 4000=12. The
  // silent case sends nothing, and its due time is not compared.
  const std::vector<Case> cases = {
      {"test card", {}, testCard, 300},
      {"tracks", {"track2=4000=12", "track3=99", "swipe=0"}, ";4000=12?;99?\x1c", 0},
      {"track off the card", {"track3=", "swipe=5"}, std::string(";") + torvadex::sim::kTestTrack2 + "?;?\x1c", 5},
      {"fault q still reads", {"fault=q", "swipe=0"}, testCard, 0},
      {"silence", {"fault=silence"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = MakeCardReaderModel(c.args);
    RecordingLine line;
    for (char byte : std::string("\x1b" "B]")) model->OnByte(static_cast<uint8_t>(byte), line);
    if (c.answer.empty()) {
      EXPECT_TRUE(line.SentSoFar().empty());
    } else {
      EXPECT_EQ(line.SentSoFar(), (std::vector<RecordingLine::Sent>{{c.dueMs, c.answer}}));
    }
  }
}

TEST(CardReaderModelArguments, PacedAnswerSendsOneByteEveryGap) {
  const std::vector<std::string> args = {"track2=12", "track3=", "swipe=10", "pace=2"};
  auto model = MakeCardReaderModel(args);
  RecordingLine line;
  for (char byte : std::string("\x1b]")) model->OnByte(static_cast<uint8_t>(byte), line);
  // Byte n goes out at 10 + 2n ms: the first at the swipe, the closing \x1c, n = 4, at 18.
  EXPECT_EQ(line.SentSoFar(), (std::vector<RecordingLine::Sent>{
                                  {10, ";"}, {12, "1"}, {14, "2"}, {16, "?"}, {18, "\x1c"}}));
}

TEST(CardReaderModelArguments, RejectsWhatItDoesNotUnderstand) {
  // '?' and '+' frame the tracks in an answer, so a track that held one could not be told from its
  // frame.
  const std::vector<std::vector<std::string>> cases = {
      {"track2"}, {"track2=12?3"}, {"track3=+1"}, {"track2=abc"}, {"track2=" + std::string(1001, '1')},
      {"swipe=-1"}, {"swipe=600001"}, {"swipe=fast"}, {"fault=noise"}, {"colour=red"},
      {"pace=-1"}, {"pace=1001"}, {"card=worn"}, {"card=12"}, {"card=[5good"}, {"card=[x]bad"}, {"card=1;2+3"},
  };
  for (const auto& args : cases) {
    // Cut short so that the 1001-digit track doesn't fill the trace.
    SCOPED_TRACE(args[0].substr(0, 20));
    EXPECT_THROW(MakeCardReaderModel(args), std::invalid_argument);
  }
}

}  // namespace
