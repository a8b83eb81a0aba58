// The framed commands of the PIN pad against the scripted port: every byte of every frame,
// argument checks that must keep the line silent, and the acknowledge wait in virtual time.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::DeviceResult;
using torvadex::PinPadPort;
using torvadex::Reason;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::CodesOf;
using torvadex::testing::Frame;
using torvadex::testing::Join;
using torvadex::testing::kAck;
using torvadex::testing::Nib;
using torvadex::testing::ReplyFrame;
using torvadex::testing::ScriptedSerialDevice;

// In seconds: the tests below see a wait with this value end at 7000 ms on the device's virtual
// clock. The triple-length master key command takes no time-out argument, so this value does not
// reach it.
constexpr int kTimeOut = 7;

// Test keys, distinct halves so that a swapped or repeated part shows.
const std::vector<uint8_t> kK1 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const std::vector<uint8_t> kK2 = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const std::vector<uint8_t> kK3 = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};

// The joined keys are built at run time from the constants above. Objects in one source file are
// initialised in the order they are written, so these two lines have to stay below kK1, kK2 and
// kK3, or they would join empty vectors.
const std::vector<uint8_t> kK1K2 = Join({kK1, kK2});
const std::vector<uint8_t> kK1K2K3 = Join({kK1, kK2, kK3});

// Gives each test a scripted device and an open port on it. Tests that run a table of cases mostly
// build their own pair inside the loop instead, because recorded writes, reads and virtual time
// add up on a device and would leak from one case into the next.
class PadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { port_.Open("COM1", 9600); }

  // The device has to be declared before the port: members are initialised in this order and port_
  // is constructed from device_. Destruction runs the other way, so the device also outlives the
  // port.
  ScriptedSerialDevice device_;
  PinPadPort port_{device_};
};

// One row of the frame table. The call is stored as a function returning int, so only the 1 or -1
// of a command is compared here and not its reason. The default answer suits commands that end
// with an acknowledge; commands that read a reply have to supply a whole reply frame instead.
struct FrameCase {
  const char* name;
  std::function<int(PinPadPort&)> call;
  Bytes frame;  // empty: nothing may be written
  Bytes answer = kAck;
};

// Adapts commands that fill a buffer to the plain int shape of the table. Buffer and length live
// only for the call and their contents are dropped, so this fits tests that look at the result
// code and the line, not at the reply data.
int Reply(PinPadPort& port, const std::function<int(PinPadPort&, uint8_t*, int*)>& call) {
  uint8_t reply[16] = {};
  int length = 0;
  return call(port, reply, &length);
}

// Every command with valid arguments writes exactly its frame, once, and reports the pad's
// acceptance; arguments out of range write nothing and read nothing.
TEST_F(PadCommandTest, WritesEachFrameByteForByteOrNothingAtAll) {
  const std::vector<FrameCase> cases = {
      {"activate 1/3", [](PinPadPort& p) { return p.PadActivateKey(1, 3, kTimeOut); },
       {0x1B, 0x41, 0x30, 0x31, 0x30, 0x33, 0x0D, 0x0A}},
      {"activate 10/0 sends ':' for ten", [](PinPadPort& p) { return p.PadActivateKey(10, 0, kTimeOut); },
       {0x1B, 0x41, 0x30, 0x3A, 0x30, 0x30, 0x0D, 0x0A}},
      {"activate 32/8", [](PinPadPort& p) { return p.PadActivateKey(32, 8, kTimeOut); }, Frame("A2008")},
      {"activate master 33", [](PinPadPort& p) { return p.PadActivateKey(33, 0, kTimeOut); }, {}},
      {"activate work 9", [](PinPadPort& p) { return p.PadActivateKey(0, 9, kTimeOut); }, {}},
      {"activate master -1", [](PinPadPort& p) { return p.PadActivateKey(-1, 0, kTimeOut); }, {}},
      {"activate work INT_MIN", [](PinPadPort& p) { return p.PadActivateKey(0, INT_MIN, kTimeOut); }, {}},
      {"activate master INT_MAX", [](PinPadPort& p) { return p.PadActivateKey(INT_MAX, 0, kTimeOut); }, {}},

      {"work key 32/8", [](PinPadPort& p) { return p.PadLoadWorkKey(32, 8, kK2.data(), kTimeOut); },
       Frame({"S2008", Nib(kK2)})},
      {"work key index -1", [](PinPadPort& p) { return p.PadLoadWorkKey(-1, 0, kK1.data(), kTimeOut); }, {}},
      {"work key work index 9", [](PinPadPort& p) { return p.PadLoadWorkKey(0, 9, kK1.data(), kTimeOut); }, {}},
      {"work key master 33", [](PinPadPort& p) { return p.PadLoadWorkKey(33, 0, kK1.data(), kTimeOut); }, {}},

      {"triple work key class 1", [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(0, 0, kK1.data(), 1, kTimeOut); },
       Frame({"S0000", Nib(Join({kK1, kK1, kK1}))})},
      {"triple work key class 2 sends K1 K2 K1",
       [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(2, 5, kK1K2.data(), 2, kTimeOut); },
       Frame({"S", Nib({6}), Nib({5}), Nib(Join({kK1, kK2, kK1}))})},
      {"triple work key class 3, id 9 is slot 27",
       [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(9, 1, kK1K2K3.data(), 3, kTimeOut); },
       Frame({"S1;01", Nib(kK1K2K3)})},
      {"triple work key class 4", [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(0, 0, kK1K2K3.data(), 4, kTimeOut); }, {}},
      {"triple work key class 0", [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(0, 0, kK1K2K3.data(), 0, kTimeOut); }, {}},
      {"triple work key id 10", [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(10, 0, kK1.data(), 1, kTimeOut); }, {}},
      {"triple work key work index 6", [](PinPadPort& p) { return p.PadLoadWorkKeyTriple(0, 6, kK1.data(), 1, kTimeOut); }, {}},

      {"master key with a zero first byte",
       [](PinPadPort& p) { return p.PadLoadMasterKey(2, "ABCDEFGH", kK1.data(), kTimeOut); },
       Frame({"M02", Nib(CodesOf("ABCDEFGH")), "00", Nib(kK1).substr(2)})},
      {"master key index 33", [](PinPadPort& p) { return p.PadLoadMasterKey(33, "ABCDEFGH", kK1.data(), kTimeOut); }, {}},
      {"master key current text of 7", [](PinPadPort& p) { return p.PadLoadMasterKey(0, "ABCDEFG", kK1.data(), kTimeOut); }, {}},
      {"master key current text of 9", [](PinPadPort& p) { return p.PadLoadMasterKey(0, "ABCDEFGHI", kK1.data(), kTimeOut); }, {}},
      {"master key current text empty", [](PinPadPort& p) { return p.PadLoadMasterKey(0, "", kK1.data(), kTimeOut); }, {}},

      {"triple master key id 9 is slot '1' ';'",
       [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(9, kK3.data(), 1, kK1K2K3.data(), 3); },
       Frame({"M1;", Nib(Join({kK3, kK3, kK3})), Nib(kK1K2K3)})},
      {"triple master key class 2 current", [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(1, kK1K2.data(), 2, kK3.data(), 1); },
       Frame({"M03", Nib(Join({kK1, kK2, kK1})), Nib(Join({kK3, kK3, kK3}))})},
      {"triple master key id 10", [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(10, kK1.data(), 1, kK1.data(), 1); }, {}},
      {"triple master key id -1", [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(-1, kK1.data(), 1, kK1.data(), 1); }, {}},
      {"triple master key current class 4", [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(0, kK1K2K3.data(), 4, kK1.data(), 1); }, {}},
      {"triple master key new class 0", [](PinPadPort& p) { return p.PadLoadMasterKeyTriple(0, kK1.data(), 1, kK1.data(), 0); }, {}},

      {"pin length 6", [](PinPadPort& p) { return p.PadSetPinLength(6, kTimeOut); }, Frame("N06")},
      {"pin length 300 sends its low byte", [](PinPadPort& p) { return p.PadSetPinLength(300, kTimeOut); }, Frame("N2<")},
      {"pin length -1", [](PinPadPort& p) { return p.PadSetPinLength(-1, kTimeOut); }, Frame("N??")},

      {"triple DES mode", [](PinPadPort& p) { return p.PadSelectDesMode(true, kTimeOut); }, {0x1B, 0x56, 0x31, 0x0D, 0x0A}},
      {"single DES mode", [](PinPadPort& p) { return p.PadSelectDesMode(false, kTimeOut); }, {0x1B, 0x56, 0x32, 0x0D, 0x0A}},
      {"reset", [](PinPadPort& p) { return p.PadReset(kTimeOut); }, {0x1B, 0x52, 0x0D, 0x0A}},

      {"get pin 5/3",
       [](PinPadPort& p) { return Reply(p, [](PinPadPort& q, uint8_t* r, int* n) { return q.PadGetPin(5, 3, r, 16, n, kTimeOut); }); },
       Frame("F53"), ReplyFrame(kK1)},
      {"get pin entry digit 6",
       [](PinPadPort& p) { return Reply(p, [](PinPadPort& q, uint8_t* r, int* n) { return q.PadGetPin(6, 0, r, 16, n, kTimeOut); }); },
       {}, ReplyFrame(kK1)},
      {"get pin mode digit 4",
       [](PinPadPort& p) { return Reply(p, [](PinPadPort& q, uint8_t* r, int* n) { return q.PadGetPin(0, 4, r, 16, n, kTimeOut); }); },
       {}, ReplyFrame(kK1)},
      {"get pin mode digit -1",
       [](PinPadPort& p) { return Reply(p, [](PinPadPort& q, uint8_t* r, int* n) { return q.PadGetPin(0, -1, r, 16, n, kTimeOut); }); },
       {}, ReplyFrame(kK1)},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    // Scripted for refused cases too. Index 0 is the first write, so a command that wrongly sent
    // its frame would be acknowledged and return 1 instead of -1.
    device.AnswerWrite(0, c.answer);
    PinPadPort port(device);
    port.Open("COM1", 9600);
    const int result = c.call(port);
    if (c.frame.empty()) {
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(device.Writes().empty());
      // No read at all means the arguments were refused before the wait began, not that a wait ran
      // out.
      EXPECT_TRUE(device.Reads().empty());
    } else {
      EXPECT_EQ(result, 1);
      // ASSERT and not EXPECT, because the next line indexes the first write. A failure here ends
      // the whole test, so later cases do not run.
      ASSERT_EQ(device.Writes().size(), 1u);
      EXPECT_EQ(device.Writes()[0], c.frame);
    }
  }
}

// The lengths the pad counts on, CR LF included, from the frames actually written.
TEST_F(PadCommandTest, FramesHaveTheirFixedSizes) {
  // 24 zero bytes cover the longest key a command reads, class 3. Only frame sizes matter here, so
  // the content is irrelevant and the time-out of 0 keeps the unanswered commands from waiting.
  const uint8_t key[24] = {};
  uint8_t reply[16];
  int length = 0;
  // Each size is 3 bytes of framing (ESC, CR, LF), one command letter and the fields, where a key
  // byte takes two characters. A work key is 3 + 1 + 4 index digits + 16 = 24, its triple form 3 +
  // 1 + 4 + 48 = 56. Master keys carry the current and the new key: 3 + 1 + 2 + 16 + 16 = 38, and
  // 3 + 1 + 2 + 48 + 48 = 102. The PIN block request is 3 + 1 + 2 + 12 = 18.
  const std::vector<std::pair<std::function<void(PinPadPort&)>, size_t>> cases = {
      {[](PinPadPort& p) { p.PadClear(); }, 4},
      {[](PinPadPort& p) { p.PadReset(0); }, 4},
      {[](PinPadPort& p) { p.PadActivateKey(0, 0, 0); }, 8},
      {[&](PinPadPort& p) { p.PadGetPin(0, 0, reply, 16, &length, 0); }, 6},
      {[&](PinPadPort& p) { p.PadLoadWorkKey(0, 0, key, 0); }, 24},
      {[&](PinPadPort& p) { p.PadLoadWorkKeyTriple(0, 0, key, 3, 0); }, 56},
      {[&](PinPadPort& p) { p.PadLoadMasterKey(0, "12345678", key, 0); }, 38},
      {[&](PinPadPort& p) { p.PadLoadMasterKeyTriple(0, key, 3, key, 3); }, 102},
      {[](PinPadPort& p) { p.PadSetPinLength(0, 0); }, 6},
      {[](PinPadPort& p) { p.PadSelectDesMode(true, 0); }, 5},
      {[&](PinPadPort& p) { p.PadRequestPinBlock(1, 0, "1234567890123", 13, reply, 16, &length, 0); }, 18},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The cases have no names, so a failure reports the position in the table, counted from 0.
    SCOPED_TRACE(i);
    ScriptedSerialDevice device;
    PinPadPort port(device);
    port.Open("COM1", 9600);
    cases[i].first(port);
    ASSERT_EQ(device.Writes().size(), 1u);
    EXPECT_EQ(device.Writes()[0].size(), cases[i].second);
  }
}

// Only PAD_ACK within the wait counts; one byte is taken, whatever it is, and nothing more.
TEST_F(PadCommandTest, AcknowledgeIsOneByteAAWithinTheWait) {
  // delayMs is how long after the write the answer arrives, endMs where the virtual clock must
  // stand when the command returns. Together they tell a command that gave up at once from one
  // that sat out its wait.
  struct Case {
    const char* name;
    Bytes answer;
    uint64_t delayMs;
    int result;
    uint64_t endMs;
    Reason reason;
  };
  // The limit is inclusive: a byte at 7000 ms still counts, one at 7001 ms does not, and the clock
  // then stops at 7000. A wrong byte ends the wait at once, at 0 ms, and its value picks the
  // reason: 0x55 is a device failure, 'O' a cancellation, anything else tried here a bad answer.
  const std::vector<Case> cases = {
      {"acknowledged", kAck, 0, 1, 0, Reason::kNone},
      {"acknowledged at the last moment", kAck, 7000, 1, 7000, Reason::kNone},
      {"acknowledged too late", kAck, 7001, -1, 7000, Reason::kNoAnswer},
      {"0x55", {0x55}, 0, -1, 0, Reason::kDeviceFailure},
      {"abort byte", B("O"), 0, -1, 0, Reason::kCancelled},
      {"another byte", B("A"), 0, -1, 0, Reason::kBadAnswer},
      {"silence", {}, 0, -1, 7000, Reason::kNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AnswerWrite(0, c.answer, c.delayMs);
    PinPadPort port(device);
    port.Open("COM1", 9600);
    // Kept as a DeviceResult, not an int, since the reason is checked as well as the code.
    const DeviceResult result = port.PadReset(kTimeOut);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.reason);
    EXPECT_EQ(device.NowMs(), c.endMs);
    // Silence also leaves one read on record, so this holds for all rows: a single request for a
    // single byte, with no second attempt.
    ASSERT_EQ(device.Reads().size(), 1u);
    EXPECT_EQ(device.Reads()[0].count, 1u);
  }
}

TEST_F(PadCommandTest, RefusedByteIsConsumedAndNothingIsReadAhead) {
  // Both bytes answer the first write and nothing is scripted for the second. The second command
  // can therefore succeed only on the 0xAA left in the line, which also shows that a command does
  // not discard pending input before it sends.
  device_.AnswerWrite(0, {0x55, 0xAA});
  EXPECT_EQ(port_.PadReset(kTimeOut), -1);
  // The acknowledge that came after the refusal is what the next command sees.
  EXPECT_EQ(port_.PadSetPinLength(4, kTimeOut), 1);
}

// Each command waits for its own time-out, and the triple-length master key command a fixed
// 20 seconds whatever the flow's time-out.
TEST_F(PadCommandTest, SilentPadMakesEachCommandWaitItsTime) {
  const uint8_t key[24] = {};
  // The time-outs differ from row to row, so a command using a fixed or another command's value
  // shows up in the clock. The triple master key row passes no time-out because the command has no
  // such parameter. Zero and negative values both give an end time of 0.
  const std::vector<std::tuple<const char*, std::function<int(PinPadPort&)>, uint64_t>> cases = {
      {"reset", [](PinPadPort& p) { return p.PadReset(3); }, 3000},
      {"activate", [](PinPadPort& p) { return p.PadActivateKey(0, 0, 4); }, 4000},
      {"work key", [&](PinPadPort& p) { return p.PadLoadWorkKey(0, 0, key, 5); }, 5000},
      {"triple work key", [&](PinPadPort& p) { return p.PadLoadWorkKeyTriple(0, 0, key, 1, 6); }, 6000},
      {"master key", [&](PinPadPort& p) { return p.PadLoadMasterKey(0, "12345678", key, 8); }, 8000},
      {"triple master key", [&](PinPadPort& p) { return p.PadLoadMasterKeyTriple(0, key, 1, key, 1); }, 20000},
      {"pin length", [](PinPadPort& p) { return p.PadSetPinLength(4, 9); }, 9000},
      {"DES mode", [](PinPadPort& p) { return p.PadSelectDesMode(false, 1); }, 1000},
      {"time-out 0 does not wait", [](PinPadPort& p) { return p.PadReset(0); }, 0},
      {"negative time-out does not wait", [](PinPadPort& p) { return p.PadReset(-5); }, 0},
  };
  for (const auto& [name, call, endMs] : cases) {
    SCOPED_TRACE(name);
    ScriptedSerialDevice device;
    PinPadPort port(device);
    port.Open("COM1", 9600);
    EXPECT_EQ(call(port), -1);
    EXPECT_EQ(device.NowMs(), endMs);
    // One write after a full silent wait: the frame is not sent again.
    EXPECT_EQ(device.Writes().size(), 1u);
  }
}

TEST_F(PadCommandTest, ClearNeverWaitsAndSucceedsEvenOnAPortThatFailedToOpen) {
  // No answer is scripted, so the 1 does not depend on the pad.
  EXPECT_EQ(port_.PadClear(), 1);
  EXPECT_EQ(device_.Writes(), std::vector<Bytes>{Frame("C")});
  EXPECT_TRUE(device_.Reads().empty());

  ScriptedSerialDevice refusing;
  refusing.RefuseOpen();
  PinPadPort port(refusing);
  port.Open("COM1", 9600);
  // The result is 1 although nothing was written, so callers cannot take it as proof that the pad
  // was cleared.
  EXPECT_EQ(port.PadClear(), 1);
  EXPECT_TRUE(refusing.Writes().empty());
}

TEST_F(PadCommandTest, PortThatFailedToOpenFailsEveryAcknowledgeAtOnce) {
  ScriptedSerialDevice refusing;
  refusing.RefuseOpen();
  PinPadPort port(refusing);
  port.Open("COM1", 9600);
  EXPECT_EQ(port.PadReset(kTimeOut), -1);
  // This command would otherwise wait its fixed 20 seconds, which makes it the strongest check
  // that the clock below stays at 0.
  EXPECT_EQ(port.PadLoadMasterKeyTriple(0, kK1.data(), 1, kK1.data(), 1).Why(), Reason::kNoPort);
  EXPECT_EQ(refusing.NowMs(), 0u);
}

// A frame the driver did not take whole fails at once, acknowledge and reply alike: a scripted
// answer is there, but no read is made.
TEST_F(PadCommandTest, ShortWriteFailsWithoutWaiting) {
  // Three bytes is one less than the shortest frame, the 4 bytes of reset and clear, so whatever
  // is sent in this test is cut short.
  device_.AcceptOnlyPerWrite(3);
  device_.AnswerWrite(0, kAck);
  // Index 1 is the second write, the PIN block request. With a valid reply waiting, the -1 below
  // can only come from the short write.
  device_.AnswerWrite(1, ReplyFrame({0x12, 0x34}));
  const DeviceResult reset = port_.PadReset(kTimeOut);
  EXPECT_EQ(reset, -1);
  EXPECT_EQ(reset.Why(), Reason::kLineFailure);
  EXPECT_EQ(Reply(port_, [](PinPadPort& port, uint8_t* reply, int* length) {
              return port.PadRequestPinBlock(1, 6, "4321987654321", 13, reply, 16, length, kTimeOut);
            }),
            -1);
  // One attempt per command: the rest of a cut frame is not sent afterwards.
  EXPECT_EQ(device_.Writes().size(), 2u);
  EXPECT_TRUE(device_.Reads().empty());
  EXPECT_EQ(device_.NowMs(), 0u);
}

// The request's two digits, and the account field: the 12 characters before the last one.
TEST_F(PadCommandTest, PinBlockRequestFrames) {
  struct Case {
    const char* name;
    int entryCount;
    int pinLength;
    std::string account;
    Bytes frame;  // empty: nothing may be written
  };
  // The first digit is 0 for one entry and 1 for two; the second is 1 when the length is 0 and 3
  // otherwise. The account field starts at size minus 13: 16 characters skip 3 and give D to O, 13
  // skip none, and 10,000 skip the 9987 nines and give A to L.
  const std::vector<Case> cases = {
      {"letters A to P give D to O", 1, 6, "ABCDEFGHIJKLMNOP", Frame("I03DEFGHIJKLMNO")},
      {"length not given", 1, 0, "ABCDEFGHIJKLMNOP", Frame("I01DEFGHIJKLMNO")},
      {"two entries", 2, 6, "ABCDEFGHIJKLMNOP", Frame("I13DEFGHIJKLMNO")},
      {"two entries, length not given", 2, 0, "ABCDEFGHIJKLMNOP", Frame("I11DEFGHIJKLMNO")},
      {"negative length counts as given", 1, -4, "ABCDEFGHIJKLMNOP", Frame("I03DEFGHIJKLMNO")},
      {"13 characters send the first 12", 1, 4, "5432101234567", Frame("I03543210123456")},
      {"10,000 characters", 1, 4, std::string(9987, '9') + "ABCDEFGHIJKLM", Frame("I03ABCDEFGHIJKL")},
      {"characters are not checked", 1, 4, "\xC3\xA9\x7F:;;<<==>>?", Frame("I03\xC3\xA9\x7F:;;<<==>>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AnswerWrite(0, ReplyFrame(kK1));
    PinPadPort port(device);
    port.Open("COM1", 9600);
    uint8_t reply[16] = {};
    int length = 0;
    EXPECT_EQ(port.PadRequestPinBlock(c.entryCount, c.pinLength, c.account.c_str(), c.account.size(), reply, 16,
                                      &length, kTimeOut),
              1);
    EXPECT_EQ(device.Writes(), std::vector<Bytes>{c.frame});
    // The length counts the decoded bytes of the reply, the 8 of kK1, not the characters that
    // carried them.
    EXPECT_EQ(length, 8);
  }
}

TEST_F(PadCommandTest, PinBlockRequestRefusesShortAccountsBeforeSending) {
  uint8_t reply[16] = {};
  int length = 0;
  // The field needs 12 characters plus the last one that is left out, so 12 is the longest account
  // still refused and 13 the shortest accepted.
  for (const std::string account : {"", "1", "123456789012"}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(port_.PadRequestPinBlock(1, 4, account.c_str(), account.size(), reply, 16, &length, kTimeOut), -1);
  }
  // Checked once after the loop, as all three calls share device_ and none may have touched the
  // line.
  EXPECT_TRUE(device_.Writes().empty());
  EXPECT_TRUE(device_.Reads().empty());
}

// An entry count with no frame sends nothing but still waits out the reply, byte by byte; a
// reply that does come is taken.
TEST_F(PadCommandTest, PinBlockRequestWithAnotherEntryCountOnlyWaits) {
  uint8_t reply[16] = {};
  int length = 0;
  // Values on both sides of the valid 1 and 2. Unlike other bad arguments, these do not return at
  // once: the -1 comes only after the full 7000 ms.
  for (int entryCount : {0, 3, -1}) {
    SCOPED_TRACE(entryCount);
    ScriptedSerialDevice device;
    PinPadPort port(device);
    port.Open("COM1", 9600);
    EXPECT_EQ(port.PadRequestPinBlock(entryCount, 4, "ABCDEFGHIJKLMNOP", 16, reply, 16, &length, kTimeOut), -1);
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_EQ(device.NowMs(), 7000u);
  }
  // The reply is set by clock time because there is no write to tie it to. At 2500 ms it falls
  // inside the 7 second wait.
  device_.ArriveAt(2500, ReplyFrame(kK2));
  EXPECT_EQ(port_.PadRequestPinBlock(3, 4, "ABCDEFGHIJKLMNOP", 16, reply, 16, &length, kTimeOut), 1);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 8), kK2);
}

}  // namespace
