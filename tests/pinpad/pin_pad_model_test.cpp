// The simulated PIN pad on a line with a hand-driven clock: its answers to each command, the
// keys it keeps, and PIN blocks checked with OpenSSL against the published format 0 examples.
#include "sim/pin_pad_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pinpad/key_configuration.h"
#include "tests/pinpad/openssl_des.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/recording_line.h"

namespace {

using torvadex::DefaultMasterKey;
using torvadex::DefaultMasterKeyDouble;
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

constexpr int kTypingMs = 150;
const std::string kAck = "\xAA";
const std::string kRefused = "\x55";

class PinPadModelTest : public ::testing::Test {
 protected:
  void Make(std::vector<std::string> args) {
    args.push_back("typing=" + std::to_string(kTypingMs));
    model_ = MakePinPadModel(args);
  }
  // Feeds one framed command and returns the bytes it was answered with, in order.
  std::string Command(const std::string& body) {
    line_.Forget();
    for (char c : "\x1b" + body + "\r\n") model_->OnByte(static_cast<uint8_t>(c), line_);
    std::string answer;
    for (const auto& sent : line_.SentSoFar()) answer += sent.bytes;
    return answer;
  }
  // The encrypted block of a reply frame that carries one.
  Bytes BlockOf(const std::string& reply) {
    EXPECT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply.substr(0, 3), "\x02" "10");
    EXPECT_EQ(reply.back(), '\x03');
    Bytes block;
    for (size_t i = 3; i + 1 < reply.size() - 1; i += 2) {
      block.push_back(static_cast<uint8_t>(((reply[i] - '0') << 4) | (reply[i + 1] - '0')));
    }
    return block;
  }

  RecordingLine line_;
  std::unique_ptr<torvadex::sim::DeviceModel> model_;
};

const Bytes kWorkKey = Hex("0123456789ABCDEF");
const Bytes kWorkKey3 = Hex("0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567");
const Bytes kDelivered = CodesOf(DefaultMasterKey);
const Bytes kDeliveredTriple = Join({CodesOf(std::string(DefaultMasterKeyDouble, 8)),
                                     CodesOf(std::string(DefaultMasterKeyDouble + 8, 8)),
                                     CodesOf(std::string(DefaultMasterKeyDouble, 8))});

TEST_F(PinPadModelTest, AnswersEachCommand) {
  struct Case {
    const char* name;
    std::string body;
    std::string answer;
  };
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
  for (char c : std::string("R\r\n\x1b")) model_->OnByte(static_cast<uint8_t>(c), line_);
  EXPECT_TRUE(line_.SentSoFar().empty());
  for (int i = 0; i < 500; ++i) model_->OnByte('5', line_);  // a frame that never ends is dropped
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
  const std::vector<Case> cases = {
      {"5432101234567891", "210123456789", Hex("041215FEDCBA9876")},
      {"43219876543210987", "987654321098", Hex("0412AC89ABCDEF67")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Make({"pin=1234"});
    ASSERT_EQ(Command("V2"), kAck);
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
  ASSERT_EQ(Command("S0305" + Nib(Encrypted(kDeliveredTriple, kWorkKey3))), kAck);
  ASSERT_EQ(Command("A0305"), kAck);
  EXPECT_EQ(Decrypted(kWorkKey3, BlockOf(Command("I13210123456789"))), Hex("041215FEDCBA9876"));
}

TEST_F(PinPadModelTest, MasterKeyReplacedWhenTheCurrentOneIsNamed) {
  const Bytes newMaster = Hex("1F2E3D4C5B6A7988");
  Make({"pin=98765"});
  ASSERT_EQ(Command("V2"), kAck);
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
  EXPECT_EQ(Decrypted(kWorkKey3, BlockOf(Command("F03"))), Join({CodesOf(torvadex::sim::kTestPin), Bytes(4, 0)}));
  // A triple-length key starts at a multiple of 3 only.
  EXPECT_EQ(Command("M04" + Nib(newMaster) + Nib(newMaster)), kRefused);
}

TEST_F(PinPadModelTest, KeysFromTheScenario) {
  const Bytes key = Hex("7A6B5C4D3E2F1001");
  Make({"key=20:7A6B5C4D3E2F1001", "key=30:" + std::string(48, '1')});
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

TEST(PinPadModelArguments, RefusesWhatItDoesNotUnderstand) {
  const std::vector<std::vector<std::string>> cases = {
      {"pin=123"},      {"pin=1234567890123"}, {"pin=12a4"},      {"key=33:0123456789ABCDEF"},
      {"key=31:" + std::string(48, '0')},      {"key=1:0123"},    {"key=1"},
      {"key=x:0123456789ABCDEF"},              {"silent="},       {"fault=silence"},
      {"typing=-1"},    {"typing=600001"},     {"pin"},           {"bogus=1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    EXPECT_THROW(MakePinPadModel(args), std::invalid_argument);
  }
  const std::vector<std::string> good = {"pin=000000000000", "key=32:0123456789abcdef", "key=30:" + std::string(48, 'F'),
                                         "silent=RVNMSAIF", "fault=abort", "typing=0"};
  EXPECT_NE(MakePinPadModel(good), nullptr);
}

}  // namespace
