// The simulated PIN pad on a line with a hand-driven clock: its answers to each command, the
// keys it keeps, and PIN blocks checked with OpenSSL against the published format 0 examples.
#include "sim/pin_pad_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "keys/public_test_keys.h"
#include "tests/pinpad/openssl_des.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/recording_line.h"

namespace {

using torvadex::PadKey;
using torvadex::PublicTestKey;
using torvadex::sim::Line;
using torvadex::sim::MakePinPadModel;
using torvadex::testing::CodesOf;
using torvadex::testing::Decrypted;
using torvadex::testing::Encrypted;
using torvadex::testing::Hex;
using torvadex::testing::Join;
using torvadex::testing::Nib;
using torvadex::testing::RecordingLine;

using torvadex::testing::Bytes;

// The pause before a PIN reply, passed to each model that Make builds, so that a test can work out
// the exact moment the reply falls due.
constexpr int kTypingMs = 150;
const std::string kAck = "\xAA";
// Commands that ask for the PIN ("I" and "F") do not use this byte when they cannot be served:
// they answer "O".
const std::string kRefused = "\x55";

// Make must run before Command, since model_ is null until then. A second Make replaces the model,
// and with it the keys and the mode, but line_ stays the same object and keeps its clock.
class PinPadModelTest : public ::testing::Test {
 protected:
  void Make(std::vector<std::string> args) {
    args.push_back("typing=" + std::to_string(kTypingMs));
    model_ = MakePinPadModel(args);
  }
  // Feeds one framed command and returns the bytes it was answered with, in order.
  std::string Command(const std::string& body) {
    // Forgetting the earlier sends first makes the result the answer to this command alone. A test
    // that needs sends from before the command must feed the bytes itself.
    line_.Forget();
    for (char c : "\x1b" + body + "\r\n") model_->OnByte(static_cast<uint8_t>(c), line_);
    std::string answer;
    // The line records a send as soon as the pad schedules it, so a reply that is due only after
    // the typing pause is already included here without moving the clock.
    for (const auto& sent : line_.SentSoFar()) answer += sent.bytes;
    return answer;
  }
  // The encrypted block of a reply frame that carries one.
  Bytes BlockOf(const std::string& reply) {
    EXPECT_EQ(reply.size(), 20u);
    // 8 bytes travel as 16 characters, and 16 is 0x10, hence the length "10". The literal is split
    // because "\x0210" would be read as one long hex escape.
    EXPECT_EQ(reply.substr(0, 3), "\x02" "10");
    EXPECT_EQ(reply.back(), '\x03');
    Bytes block;
    // Starts after STX and the two length characters and stops before ETX: in a 20-character reply
    // i runs over 3, 5, ... 17, which gives 8 bytes.
    for (size_t i = 3; i + 1 < reply.size() - 1; i += 2) {
      // Nibble characters run from '0' to '?', so subtracting '0' is enough even above 9: ":?"
      // gives 10 and 15, the byte 0xAF.
      block.push_back(static_cast<uint8_t>(((reply[i] - '0') << 4) | (reply[i + 1] - '0')));
    }
    return block;
  }

  RecordingLine line_;
  std::unique_ptr<torvadex::sim::DeviceModel> model_;
};

const Bytes kWorkKey = Hex("0123456789ABCDEF");
const Bytes kWorkKey3 = Hex("0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567");
// The pad as delivered holds the public test keys.
const Bytes kDelivered(PublicTestKey(PadKey::kDefaultMasterKey).begin(), PublicTestKey(PadKey::kDefaultMasterKey).end());
const Bytes kDeliveredDouble(PublicTestKey(PadKey::kDefaultMasterKeyDouble).begin(),
                             PublicTestKey(PadKey::kDefaultMasterKeyDouble).end());
// A double-length key written out as three parts: first half, second half, first half again. This
// is what the pad holds from master slot 3 on in triple DES.
const Bytes kDeliveredTriple = Join({Bytes(kDeliveredDouble.begin(), kDeliveredDouble.begin() + 8),
                                     Bytes(kDeliveredDouble.begin() + 8, kDeliveredDouble.end()),
                                     Bytes(kDeliveredDouble.begin(), kDeliveredDouble.begin() + 8)});

TEST_F(PinPadModelTest, AnswersEachCommand) {
  struct Case {
    const char* name;
    std::string body;
    std::string answer;
  };
  // Each case gets a new pad, so a refusal here depends only on the delivered state: single DES,
  // no working key loaded and no pair active. In "N0A" the 'A' lies outside the nibble characters
  // '0' to '?'.
  const std::vector<Case> cases = {
      {"reset", "R", kAck},
      {"triple DES", "V1", kAck},
      {"single DES", "V2", kAck},
      {"no such mode", "V3", kRefused},
      {"PIN length", "N06", kAck},
      {"PIN length that is not nibbles", "N0A", kRefused},
      {"clear gets no answer", "C", ""},
      {"unknown command", "X", kRefused},
      {"activating a pair with no working key", "A0102", kRefused},
      {"working key under an empty master slot", "S0002" + Nib(kWorkKey), kRefused},
      {"working key of the wrong length", "S0102" + Nib({1, 2, 3}), kRefused},
      {"master key naming the wrong current key", "M01" + Nib(CodesOf("WRONGKEY")) + Nib(kWorkKey), kRefused},
      {"master key into an empty slot", "M07" + Nib(kDelivered) + Nib(kWorkKey), kRefused},
      {"PIN block with no active key", "I03210123456789", "O"},
      {"PIN with no active key", "F01", "O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make({});
    EXPECT_EQ(Command(c.body), c.answer);
  }
}

TEST_F(PinPadModelTest, IgnoresBytesOutsideFrames) {
  Make({});
  line_.Forget();
  // The "R" comes before any ESC and is ignored. The ESC at the end does open a frame, which the
  // loop below then overfills.
  for (char c : std::string("R\r\n\x1b")) model_->OnByte(static_cast<uint8_t>(c), line_);
  EXPECT_TRUE(line_.SentSoFar().empty());
  for (int i = 0; i < 500; ++i) model_->OnByte('5', line_);  // a frame that never ends is dropped
  // A complete frame with an unknown command would be answered with kRefused, so silence after CR
  // LF shows that the overlong frame was thrown away and not cut short.
  for (char c : std::string("\r\n")) model_->OnByte(static_cast<uint8_t>(c), line_);
  EXPECT_TRUE(line_.SentSoFar().empty());
  EXPECT_EQ(Command("R"), kAck);
}

// The published format 0 examples, formed by the pad and encrypted under the working key that
// it decrypted from the "S" frame.
TEST_F(PinPadModelTest, PinBlockUnderASingleLengthWorkingKey) {
  struct Case {
    std::string account;
    std::string field;
    Bytes clear;
  };
  // The field is the 12 account digits before the last one. The clear block is the PIN field
  // 041234FFFFFFFFFF XORed with 0000 and those digits: for the first case 34 ^ 21 = 15 and FF ^ 01
  // = FE, giving 041215FE...
  const std::vector<Case> cases = {
      {"5432101234567891", "210123456789", Hex("041215FEDCBA9876")},
      {"43219876543210987", "987654321098", Hex("0412AC89ABCDEF67")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Make({"pin=1234"});
    ASSERT_EQ(Command("V2"), kAck);
    // The order matters: "S" loads working key 2 encrypted under master key 1, and "A" then
    // activates that pair. Without the activation the PIN request would be answered "O".
    ASSERT_EQ(Command("S0102" + Nib(Encrypted(kDelivered, kWorkKey))), kAck);
    ASSERT_EQ(Command("A0102"), kAck);
    ASSERT_EQ(Command("N04"), kAck);
    line_.AdvanceTo(1000);
    const std::string reply = Command("I03" + c.field);
    ASSERT_EQ(line_.SentSoFar().size(), 1u);
    EXPECT_EQ(line_.SentSoFar()[0].dueMs, 1000 + kTypingMs);
    EXPECT_EQ(Decrypted(kWorkKey, BlockOf(reply)), c.clear);
  }
}

TEST_F(PinPadModelTest, PinBlockUnderATripleLengthWorkingKey) {
  Make({"pin=1234"});
  ASSERT_EQ(Command("V1"), kAck);
  // Needs the "V1" before it: in single DES the pad refuses a 24-byte working key.
  ASSERT_EQ(Command("S0305" + Nib(Encrypted(kDeliveredTriple, kWorkKey3))), kAck);
  ASSERT_EQ(Command("A0305"), kAck);
  EXPECT_EQ(Decrypted(kWorkKey3, BlockOf(Command("I13210123456789"))), Hex("041215FEDCBA9876"));
}

TEST_F(PinPadModelTest, MasterKeyReplacedWhenTheCurrentOneIsNamed) {
  const Bytes newMaster = Hex("1F2E3D4C5B6A7988");
  Make({"pin=98765"});
  ASSERT_EQ(Command("V2"), kAck);
  // The frame holds the slot, the key now in it and the new key. The pad replaces the key only
  // when the second part matches what the slot holds.
  ASSERT_EQ(Command("M01" + Nib(kDelivered) + Nib(newMaster)), kAck);
  // The old key is gone: naming it again is refused.
  EXPECT_EQ(Command("M01" + Nib(kDelivered) + Nib(newMaster)), kRefused);
  ASSERT_EQ(Command("S0103" + Nib(Encrypted(newMaster, kWorkKey))), kAck);
  ASSERT_EQ(Command("A0103"), kAck);
  // The PIN itself: its digits and zero bytes.
  EXPECT_EQ(Decrypted(kWorkKey, BlockOf(Command("F01"))), Join({CodesOf("98765"), Bytes(3, 0)}));
}

TEST_F(PinPadModelTest, TripleMasterKeyReplacedAndUsed) {
  const Bytes newMaster = Hex("0011223344556677 8899AABBCCDDEEFF 0F1E2D3C4B5A6978");
  Make({});
  ASSERT_EQ(Command("V1"), kAck);
  ASSERT_EQ(Command("M03" + Nib(kDeliveredTriple) + Nib(newMaster)), kAck);
  ASSERT_EQ(Command("S0303" + Nib(Encrypted(newMaster, kWorkKey3))), kAck);
  ASSERT_EQ(Command("A0303"), kAck);
  // No pin= argument was given, so the pad uses its default PIN, whose four digits leave four zero
  // bytes in the block.
  EXPECT_EQ(Decrypted(kWorkKey3, BlockOf(Command("F03"))), Join({CodesOf(torvadex::sim::kTestPin), Bytes(4, 0)}));
  // A triple-length key starts at a multiple of 3 only.
  EXPECT_EQ(Command("M04" + Nib(newMaster) + Nib(newMaster)), kRefused);
}

TEST_F(PinPadModelTest, KeysFromTheScenario) {
  const Bytes key = Hex("7A6B5C4D3E2F1001");
  // Scenario slots are decimal while frames carry them as nibble characters: 20 is 0x14, sent as
  // "14", and 30 is 0x1E, sent as "1>". The 48 hex digits make a triple-length key.
  Make({"key=20:7A6B5C4D3E2F1001", "key=30:" + std::string(48, '1')});
  // The reset comes first to show that keys given by the scenario survive it.
  ASSERT_EQ(Command("R"), kAck);
  ASSERT_EQ(Command("S" + Nib({20}) + "08" + Nib(Encrypted(key, kWorkKey))), kAck);
  ASSERT_EQ(Command("A" + Nib({20}) + "08"), kAck);
  EXPECT_EQ(Decrypted(kWorkKey, BlockOf(Command("I01210123456789"))), Hex("041215FEDCBA9876"));
  ASSERT_EQ(Command("V1"), kAck);
  EXPECT_EQ(Command("S" + Nib({30}) + "00" + Nib(Encrypted(Hex(std::string(48, '1')), kWorkKey3))), kAck);
}

TEST_F(PinPadModelTest, ResetDropsPendingAnswersAndGoesBackToSingleDes) {
  Make({});
  ASSERT_EQ(Command("S0102" + Nib(Encrypted(kDelivered, kWorkKey))), kAck);
  ASSERT_EQ(Command("A0102"), kAck);
  Command("I03210123456789");
  ASSERT_EQ(line_.SentSoFar().size(), 1u) << "the reply waits for the cardholder";
  line_.AdvanceTo(kTypingMs - 1);
  // Fed by hand at 149 ms, one before the reply is due at 150. Command would forget the recorded
  // reply first, and its absence afterwards would prove nothing.
  for (char c : std::string("\x1bR\r\n")) model_->OnByte(static_cast<uint8_t>(c), line_);
  EXPECT_EQ(line_.SentSoFar(), (std::vector<RecordingLine::Sent>{{kTypingMs - 1, kAck}})) << "the reply is gone";
  EXPECT_EQ(Command("V1"), kAck);
  EXPECT_EQ(Command("R"), kAck);
  EXPECT_EQ(Command("S0305" + Nib(Encrypted(kDeliveredTriple, kWorkKey3))), kRefused) << "single DES after reset";
  // The reset also forgot the active pair, but not the working key.
  EXPECT_EQ(Command("F01"), "O");
  EXPECT_EQ(Command("A0102"), kAck);
}

TEST_F(PinPadModelTest, Faults) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answerToS;
    std::string answerToI;
  };
  // A cancelling cardholder affects only the PIN request, so the key download is still
  // acknowledged. The letters after silent= name the commands that get no answer.
  const std::vector<Case> cases = {
      {"silent commands", {"silent=SI"}, "", ""},
      {"cardholder cancels", {"fault=abort"}, kAck, "O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.args);
    EXPECT_EQ(Command("S0102" + Nib(Encrypted(kDelivered, kWorkKey))), c.answerToS);
    Command("A0102");
    EXPECT_EQ(Command("I03210123456789"), c.answerToI);
  }
  Make({});
  ASSERT_EQ(Command("S0102" + Nib(Encrypted(kDelivered, kWorkKey))), kAck);
  ASSERT_EQ(Command("A0102"), kAck);
  EXPECT_EQ(Command("I0321012345678X"), "O") << "an account field that is not digits";
  EXPECT_EQ(Command("I03"), "O") << "no account field";
}

// Plain entry: the keys of each entry in turn, one by one with their pauses, until the closing
// command.
class PlainEntryTest : public PinPadModelTest {
 protected:
  // Sends the bytes as they are, without ESC or CR LF and without forgetting earlier sends,
  // because plain entry commands are single bytes or ESC and a letter with no frame end.
  void Feed(const std::string& bytes) {
    for (char c : bytes) model_->OnByte(static_cast<uint8_t>(c), line_);
  }
  // What the pad sent since the last Forget, each send with the time it falls due.
  std::vector<RecordingLine::Sent> Typed() const { return line_.SentSoFar(); }
};

using Sends = std::vector<RecordingLine::Sent>;

TEST_F(PlainEntryTest, EachOpeningCommandTypesThePinAndCr) {
  // With no keygap= the keys come 300 ms apart, the first one a full gap after the opening
  // command. With no entry= the pad types its PIN followed by CR.
  const Sends typed = {{300, "1"}, {600, "2"}, {900, "3"}, {1200, "4"}, {1500, "\r"}};
  // ESC and the letter are separate literals because E is a hex digit and "\x1bE" would be read as
  // a single escape.
  for (const std::string open : {"\x82", "\x81", "\x86", "\x85", "\x1b" "I", "\x1b" "E"}) {
    SCOPED_TRACE(Nib(CodesOf(open)));
    Make({"pin=1234"});
    line_.Forget();
    Feed(open);
    EXPECT_EQ(Typed(), typed);
  }
}

TEST_F(PlainEntryTest, ClosingCommandDropsTheKeysNotYetTyped) {
  for (const std::string close : {"\x83", "\x87", "\x1b" "R"}) {
    SCOPED_TRACE(Nib(CodesOf(close)));
    Make({"entry=123456[CR]", "keygap=100"});
    // The line outlives each round, and the one before left the clock at 250. Back at 0, the keys
    // fall due at 100 and 200 again.
    line_.AdvanceTo(0);
    line_.Forget();
    Feed("\x82");
    line_.AdvanceTo(250);
    Feed(close);
    // At 250 the first two keys have gone out, and the third, due at 300, is dropped. ESC R
    // without CR LF only closes the entry and brings no acknowledgement.
    EXPECT_EQ(Typed(), (Sends{{100, "1"}, {200, "2"}}));
    line_.Forget();
    Feed(close);  // nothing to close: nothing happens
    EXPECT_TRUE(Typed().empty());
  }
}

TEST_F(PlainEntryTest, EntriesInTurnWithTheirPausesAndTheLastOneAgain) {
  // A pause in brackets replaces the usual gap before the next key and is not added to it: "3"
  // comes at 2000, "4" 500 later, then "#" and ETX at the normal 250. The first entry has no [CR],
  // so none is typed.
  Make({"entry=1,2O", "entry=[2000]3[500]4#[ETX]", "keygap=250"});
  const std::vector<Sends> entries = {
      {{250, "1"}, {500, ","}, {750, "2"}, {1000, "O"}},
      {{2000, "3"}, {2500, "4"}, {2750, "#"}, {3000, "\x03"}},
      {{2000, "3"}, {2500, "4"}, {2750, "#"}, {3000, "\x03"}},
  };
  int64_t now = 0;
  for (const Sends& expected : entries) {
    line_.Forget();
    Feed("\x1b" "I");
    Sends shifted = expected;
    // Due times count from the opening command, and each round opens 10 seconds after the one
    // before, long after its last key at 3000.
    for (auto& key : shifted) key.dueMs += now;
    EXPECT_EQ(Typed(), shifted);
    now += 10'000;
    line_.AdvanceTo(now);
    Feed("\x1b" "R");
  }
}

// A closing command lost on the way: the next opening command still starts the next entry.
TEST_F(PlainEntryTest, OpeningCommandDuringAnEntryStartsTheNext) {
  Make({"entry=123[CR]", "entry=45[CR]", "keygap=100"});
  line_.Forget();
  Feed("\x82");
  line_.AdvanceTo(150);
  Feed("\x81");
  // The second entry counts from 150, when its command came, so "4" is due at 250. Keys "2" and
  // "3" of the first entry, due at 200 and 300, are gone.
  EXPECT_EQ(Typed(), (Sends{{100, "1"}, {250, "4"}, {350, "5"}, {450, "\r"}}));
}

// A framed PIN block request begins with ESC I, the same two bytes that open a plain entry. The
// frame must neither type keys nor use up an entry of the scenario.
TEST_F(PlainEntryTest, FramedCommandAfterEscIIsNoEntry) {
  Make({"entry=5[CR]", "entry=6[CR]"});
  ASSERT_EQ(Command("S0102" + Nib(Encrypted(kDelivered, kWorkKey))), kAck);
  ASSERT_EQ(Command("A0102"), kAck);
  const std::string reply = Command("I03210123456789");
  EXPECT_EQ(line_.SentSoFar().size(), 1u) << "the PIN block only, no keys";
  EXPECT_EQ(Decrypted(kWorkKey, BlockOf(reply)), Hex("041215FEDCBA9876"));
  line_.AdvanceTo(1000);
  line_.Forget();
  Feed("\x86");
  EXPECT_EQ(Typed(), (Sends{{1300, "5"}, {1600, "\r"}})) << "the first entry is still to come";
}

TEST_F(PlainEntryTest, CancellingCardholderAbortsPlainEntryToo) {
  Make({"fault=abort", "keygap=50"});
  line_.Forget();
  Feed("\x82");
  // The "O" comes after one key gap in place of the first key, and nothing follows it.
  EXPECT_EQ(Typed(), (Sends{{50, "O"}}));
}

TEST_F(PlainEntryTest, ResetEndsAnEntry) {
  Make({"keygap=100"});
  line_.Forget();
  Feed("\x85");
  line_.AdvanceTo(150);
  // ESC R closes the entry, and CR LF completes the same bytes into a reset frame, which is why an
  // acknowledgement follows here but not after a bare ESC R.
  Feed("\x1bR\r\n");
  EXPECT_EQ(Typed(), (Sends{{100, "1"}, {150, kAck}})) << "one key typed, the rest dropped, the reset answered";
}

TEST(PinPadModelArguments, RefusesWhatItDoesNotUnderstand) {
  // Most of these lie just past a limit: a PIN has 4 to 12 digits, slots end at 32, and times end
  // at 600000. Slot 31 is no multiple of 3, so it cannot start a triple-length key. In an entry, a
  // pause must be followed by a key, and names such as [CR] are uppercase.
  const std::vector<std::vector<std::string>> cases = {
      {"pin=123"},      {"pin=1234567890123"}, {"pin=12a4"},      {"key=33:0123456789ABCDEF"},
      {"key=31:" + std::string(48, '0')},      {"key=1:0123"},    {"key=1"},
      {"key=x:0123456789ABCDEF"},              {"silent="},       {"fault=silence"},
      {"typing=-1"},    {"typing=600001"},     {"pin"},           {"bogus=1"},
      {"entry=12[CR"},  {"entry=1[cr]"},       {"entry=1[100]"},  {"entry=[1][2]3"},
      {"entry=[600001]1"},                     {"keygap=-1"},     {"keygap="},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    EXPECT_THROW(MakePinPadModel(args), std::invalid_argument);
  }
  // The accepted side of the same limits. Hex digits may be lowercase, and an empty entry= is
  // allowed although an empty silent= or keygap= is not.
  const std::vector<std::string> good = {"pin=000000000000", "key=32:0123456789abcdef", "key=30:" + std::string(48, 'F'),
                                         "silent=RVNMSAIF", "fault=abort", "typing=0",
                                         "entry=", "entry=[0]1[600000]2[CR][ETX]O,", "keygap=600000"};
  EXPECT_NE(MakePinPadModel(good), nullptr);
}

}  // namespace
