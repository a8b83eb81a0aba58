// The PIN block request flow against the scripted port: the frames in order, the waits in
// virtual time, the result text, and what has been sent when each failure ends the flow.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::PinPadPort;
using torvadex::testing::AnswerFrames;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::ExpectFlowOnLine;
using torvadex::testing::Frame;
using torvadex::testing::Join;
using torvadex::testing::Nib;
using torvadex::testing::PadBehaviour;
using torvadex::testing::ReplyFrame;
using torvadex::testing::ScriptedSerialDevice;

// Fills the result area before a call. A lowercase x is no hexadecimal digit and no terminator, so
// a position that still holds it was not written.
constexpr char kUnwritten = 'x';
// Seconds; the tables show it as 7000 ms of virtual time.
constexpr int kTimeOut = 7;

// Key texts and, below, their bytes. The cases combine the texts to make longer work keys.
const std::string kKey1 = "0123456789ABCDEF";
const std::string kKey2 = "FEDCBA9876543210";
const std::string kKey3 = "00112233445566F7";
const std::vector<uint8_t> kK1 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const std::vector<uint8_t> kK2 = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const std::vector<uint8_t> kK3 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xF7};
const std::vector<uint8_t> kZeroKey(8, 0x00);

// Sixteen characters. The field sent to the pad is the twelve that come before the last one, so
// this account loses ABC in front and P behind and yields kField.
const std::string kAccount = "ABCDEFGHIJKLMNOP";
const std::string kField = "DEFGHIJKLMNO";
// The block that the scripted pad returns by default, and below it the uppercase hexadecimal text
// that the caller must receive.
const std::vector<uint8_t> kBlock = {0x04, 0x12, 0x15, 0xFE, 0xDC, 0xBA, 0x98, 0x76};
const std::string kBlockText = "041215FEDCBA9876";

std::string Index(int value) { return Nib({static_cast<uint8_t>(value)}); }

const Bytes kV1 = Frame("V1");
const Bytes kV2 = Frame("V2");
const Bytes kC = Frame("C");
// The key may be one key of eight bytes or three joined ones. The helper applies no numbering of
// its own, so triple DES cases must pass the master index already multiplied by three.
Bytes S(int master, int work, const std::vector<uint8_t>& key) { return Frame({"S", Index(master), Index(work), Nib(key)}); }
Bytes A(int master, int work) { return Frame({"A", Index(master), Index(work)}); }
// The length goes out as one byte, so an expected value above 255 would be cut here as well.
Bytes N(int length) { return Frame({"N", Index(length)}); }
// The first digit is the number of entries less one; the second is 3 when a PIN length was given
// and 1 when it was not. One entry with a length is "03", two entries without one are "11".
Bytes I(const std::string& digits, const std::string& field = kField) { return Frame({"I", digits, field}); }

// The defaults form a complete, valid single DES request, so a case names just what it changes.
// Designated initializers must follow the order of these members.
struct Inputs {
  int desType = 1;
  int padTimes = 1;
  int pinLength = 6;
  int masterKeyId = 1;
  int workKeyId = 2;
  std::string workKey = kKey1;
  std::string account = kAccount;
};

// Success is 0 in this flow, not 1 as in the key download. The text matters just for success; on
// failure the whole area has to stay as it was.
struct Case {
  const char* name;
  Inputs in;
  std::vector<Bytes> frames;
  int result;
  std::string text;                             // on success
  PadBehaviour pad = {};
  std::optional<std::vector<uint64_t>> timesMs = {};  // when each frame went out
  std::optional<uint64_t> endMs = {};
};

// Takes a copy and changes the DES type alone, so a triple DES case keeps the other defaults.
Inputs Triple(Inputs in) {
  in.desType = 2;
  return in;
}

// Replaces the answer to I, the request for the block itself. An empty reply makes the pad stay
// silent at that point.
PadBehaviour Replying(const Bytes& reply) { return PadBehaviour{{{'I', reply}}, {}}; }
// Keeps the normal block reply, so the silent command is the one thing that differs from a good
// run.
PadBehaviour Silent(char command) { return PadBehaviour{{{'I', ReplyFrame(kBlock)}, {command, {}}}, {}}; }

// Returns the result so that a caller can also check the reason of a failure.
torvadex::DeviceResult RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  ScriptedSerialDevice device;
  PadBehaviour pad = c.pad;
  // Adds the default reply just where the case has none of its own. A plain assignment would
  // overwrite the replies that Replying sets up and turn those failures into successes.
  pad.answers.try_emplace('I', ReplyFrame(kBlock));
  AnswerFrames(device, c.frames, pad);
  PinPadPort port(device);
  // The result area, with a margin behind it that must stay unwritten.
  std::array<char, PinPadPort::kPinBlockTextBytes + 16> text;
  text.fill(kUnwritten);
  // The call sees the real size of the area; the 16 characters behind it belong to the test and
  // reveal an overrun.
  const std::span<char, PinPadPort::kPinBlockTextBytes> area(text.data(), PinPadPort::kPinBlockTextBytes);

  const torvadex::DeviceResult result = port.GetEncryptedPinBlock(c.in.desType, c.in.padTimes, c.in.pinLength, c.in.masterKeyId,
                                               c.in.workKeyId, c.in.workKey.c_str(), c.in.account.c_str(), area,
                                               "COM4", 19200, kTimeOut);
  EXPECT_EQ(result, c.result);
  ExpectFlowOnLine(device, c.frames, "COM4", 19200, c.timesMs, c.endMs);

  // The text and its terminator: 17 characters for the usual block. On failure it is 0, so the
  // loop below covers the area from its first character.
  const size_t written = c.result == 0 ? c.text.size() + 1 : 0;
  if (c.result == 0) {
    EXPECT_EQ(std::string(text.data()), c.text);
  }
  // Runs to the end of the margin and so catches both leftovers inside the area and writes behind
  // it.
  for (size_t i = written; i < text.size(); ++i) EXPECT_EQ(text[i], kUnwritten) << "area written at " << i;
  return result;
}

TEST(GetEncryptedPinBlock, SingleDesRequests) {
  const std::string key40 = kKey1 + kKey2 + "01234567";
  const std::vector<Case> cases = {
      {"complete request", {}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, kBlockText, {}, {{0, 0, 0, 0, 0}}, 0},
      {"no PIN length: the pad is told 13", {.pinLength = 0}, {kV2, S(1, 2, kK1), A(1, 2), N(13), I("01")}, 0, kBlockText},
      {"two entries", {.padTimes = 2}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("13")}, 0, kBlockText},
      {"two entries, no PIN length", {.padTimes = 2, .pinLength = 0}, {kV2, S(1, 2, kK1), A(1, 2), N(13), I("11")}, 0, kBlockText},
      {"13-character account sends its first 12", {.account = "1234567890123"},
       {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03", "123456789012")}, 0, kBlockText},
      {"10,000-character account", {.account = std::string(9984, '7') + kAccount},
       {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, kBlockText},
      {"empty work key loads eight zero bytes", {.workKey = ""}, {kV2, S(1, 2, kZeroKey), A(1, 2), N(6), I("03")}, 0, kBlockText},
      {"short work key leaves the rest zero", {.workKey = "ABCD"},
       {kV2, S(1, 2, {0xAB, 0xCD, 0, 0, 0, 0, 0, 0}), A(1, 2), N(6), I("03")}, 0, kBlockText},
      {"32 characters: the first 16 are the key", {.workKey = kKey2 + kKey1}, {kV2, S(1, 2, kK2), A(1, 2), N(6), I("03")}, 0, kBlockText},
      {"200 characters are still converted", {.workKey = kKey3 + std::string(184, 'F')},
       {kV2, S(1, 2, kK3), A(1, 2), N(6), I("03")}, 0, kBlockText},
      {"master index 10 to 32 is single-length numbering", {.masterKeyId = 32, .workKeyId = 8},
       {kV2, S(32, 8, kK1), A(32, 8), N(6), I("03")}, 0, kBlockText},
      {"PIN length above a byte sends its low 8 bits", {.pinLength = 0x104}, {kV2, S(1, 2, kK1), A(1, 2), N(4), I("03")}, 0, kBlockText},
      {"empty reply gives an empty text", {}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, "", Replying(B("\x02" "00" "\x03"))},
      {"74-byte reply fills the area", {}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, std::string(148, 'C'),
       Replying(ReplyFrame(std::vector<uint8_t>(74, 0xCC)))},
      {"lowercase reply digits never appear", {}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, "ABCDEF",
       Replying(ReplyFrame({0xAB, 0xCD, 0xEF}))},
      {"refused V2 does not stop the flow", {}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, kBlockText,
       PadBehaviour{{{'V', {0x55}}}, {}}},
      {"key text of 40 characters", {.workKey = key40}, {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")}, 0, kBlockText},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(GetEncryptedPinBlock, TripleDesRequests) {
  // The master index is three times the key id: id 2 becomes 6 and id 9 becomes 27. The work key
  // is cut down to whole keys: 16 to 31 characters give K K K, 32 to 47 give K1 K2 K1 and 48 to 63
  // give K1 K2 K3. Types 0 and -1 behave like type 2.
  const std::vector<Case> cases = {
      {"double-length key sent as K1 K2 K1 under master 3 x id", Triple({.masterKeyId = 2, .workKeyId = 1, .workKey = kKey1 + kKey2}),
       {kV1, S(6, 1, Join({kK1, kK2, kK1})), A(6, 1), N(6), I("03")}, 0, kBlockText, {}, {{0, 0, 0, 0, 0}}, 0},
      {"DES type 0 is triple DES too", {.desType = 0, .masterKeyId = 2, .workKeyId = 1, .workKey = kKey1 + kKey2},
       {kV1, S(6, 1, Join({kK1, kK2, kK1})), A(6, 1), N(6), I("03")}, 0, kBlockText},
      {"DES type -1", {.desType = -1, .workKey = kKey1}, {kV1, S(3, 2, Join({kK1, kK1, kK1})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"16 characters: K K K", Triple({.workKey = kKey1}), {kV1, S(3, 2, Join({kK1, kK1, kK1})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"31 characters count as single length", Triple({.workKey = kKey1 + kKey2.substr(0, 15)}),
       {kV1, S(3, 2, Join({kK1, kK1, kK1})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"40 characters: the first 32", Triple({.workKey = kKey1 + kKey2 + "01234567"}),
       {kV1, S(3, 2, Join({kK1, kK2, kK1})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"48 characters: K1 K2 K3", Triple({.workKey = kKey1 + kKey2 + kKey3}),
       {kV1, S(3, 2, Join({kK1, kK2, kK3})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"63 characters: still three keys", Triple({.workKey = kKey1 + kKey2 + kKey3 + kKey1.substr(0, 15)}),
       {kV1, S(3, 2, Join({kK1, kK2, kK3})), A(3, 2), N(6), I("03")}, 0, kBlockText},
      {"key id 9 is master index 27", Triple({.masterKeyId = 9, .workKeyId = 5}),
       {kV1, S(27, 5, Join({kK1, kK1, kK1})), A(27, 5), N(6), I("03")}, 0, kBlockText},
  };
  for (const Case& c : cases) RunCase(c);
}

// Each failure ends the flow with -1, having sent exactly these frames, and leaves the result
// area untouched.
TEST(GetEncryptedPinBlock, FailuresAndWhatWasSentBeforeThem) {
  const std::vector<Bytes> upToN = {kV2, S(1, 2, kK1), A(1, 2), N(6)};
  auto then = [](std::vector<Bytes> frames, std::initializer_list<Bytes> more) {
    frames.insert(frames.end(), more);
    return frames;
  };
  const std::vector<Case> cases = {
      {"lowercase work key", {.workKey = "0123456789abcdef"}, {}, -1, ""},
      {"work key with a letter beyond F", {.workKey = "0123456789ABCDEG"}, {}, -1, ""},
      {"work key with non-ASCII bytes", {.workKey = "\xC3\xA9" "23456789ABCDEF"}, {}, -1, ""},
      {"triple DES, lowercase work key", Triple({.workKey = "0123456789abcdef"}), {}, -1, ""},
      {"work key of 201 characters", {.workKey = kKey1 + std::string(185, '0')}, {}, -1, ""},
      {"work key of 10,000 characters", {.workKey = std::string(10000, 'A')}, {}, -1, ""},
      {"single DES, V2 unanswered: no pad there, nothing after its second", {}, {kV2}, -1, "", Silent('V'), {{0}}, 1000},
      {"single DES, master index 33", {.masterKeyId = 33}, {kV2}, -1, ""},
      {"single DES, master index -1", {.masterKeyId = -1}, {kV2}, -1, ""},
      {"single DES, master index INT_MAX", {.masterKeyId = INT_MAX}, {kV2}, -1, ""},
      {"single DES, work index 9", {.workKeyId = 9}, {kV2}, -1, ""},
      {"single DES, work index INT_MIN", {.workKeyId = INT_MIN}, {kV2}, -1, ""},
      {"single DES, S not acknowledged", {}, {kV2, S(1, 2, kK1)}, -1, "", Silent('S'), {{0, 0}}, 7000},
      {"single DES, S refused", {}, {kV2, S(1, 2, kK1)}, -1, "", PadBehaviour{{{'S', {0x55}}}, {}}, {}, 0},
      {"A not acknowledged", {}, {kV2, S(1, 2, kK1), A(1, 2)}, -1, "", Silent('A'), {}, 7000},
      {"N not acknowledged", {}, upToN, -1, "", Silent('N'), {}, 7000},
      {"12-character account: C instead of I", {.account = "123456789012"}, then(upToN, {kC}), -1, ""},
      {"empty account", {.account = ""}, then(upToN, {kC}), -1, ""},
      {"entry count 3: no I, C after the reply's time-out", {.padTimes = 3}, then(upToN, {kC}), -1, "", {},
       {{0, 0, 0, 0, 7000}}, 7000},
      {"entry count 0", {.padTimes = 0}, then(upToN, {kC}), -1, ""},
      {"no reply within the time-out", {}, then(upToN, {I("03"), kC}), -1, "", Replying({}), {{0, 0, 0, 0, 0, 7000}}, 7000},
      {"abort byte instead of a reply", {}, then(upToN, {I("03"), kC}), -1, "", Replying(B("O")), {{0, 0, 0, 0, 0, 0}}},
      {"malformed reply", {}, then(upToN, {I("03"), kC}), -1, "", Replying(B("\x02" "10" "12345678901234" "\x03"))},
      {"reply of 75 bytes does not fit the text", {}, then(upToN, {I("03"), kC}), -1, "",
       Replying(ReplyFrame(std::vector<uint8_t>(75, 0x11)))},
      {"triple DES, V1 not acknowledged", Triple({}), {kV1}, -1, "", Silent('V'), {}, 7000},
      {"triple DES, V1 refused", Triple({}), {kV1}, -1, "", PadBehaviour{{{'V', {0x00}}}, {}}},
      {"triple DES, key id 10", Triple({.masterKeyId = 10}), {kV1}, -1, ""},
      {"triple DES, key id INT_MAX", Triple({.masterKeyId = INT_MAX}), {kV1}, -1, ""},
      {"triple DES, work index 6", Triple({.workKeyId = 6}), {kV1}, -1, ""},
      {"triple DES, 15-character key", Triple({.workKey = kKey1.substr(0, 15)}), {kV1}, -1, ""},
      {"triple DES, empty key", Triple({.workKey = ""}), {kV1}, -1, ""},
      {"triple DES, 64-character key", Triple({.workKey = kKey1 + kKey2 + kKey3 + kKey1}), {kV1}, -1, ""},
      {"triple DES, S not acknowledged", Triple({}), {kV1, S(3, 2, Join({kK1, kK1, kK1}))}, -1, "", Silent('S'), {}, 7000},
      {"triple DES, A not acknowledged", Triple({}), {kV1, S(3, 2, Join({kK1, kK1, kK1})), A(3, 2)}, -1, "", Silent('A')},
  };
  for (const Case& c : cases) RunCase(c);
}

// The reason of a failure is named where it happens; the answer to V2, which is never weighed,
// is never the reason, but its silence is. A reply that does not begin is the customer's; one
// that stops half way is the pad's.
TEST(GetEncryptedPinBlock, FailuresNameTheirReason) {
  using torvadex::Reason;
  const std::vector<Bytes> upToN = {kV2, S(1, 2, kK1), A(1, 2), N(6)};
  const std::vector<Bytes> all = {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03"), kC};
  const std::vector<std::pair<Case, Reason>> cases = {
      {{"work key with a letter beyond F", {.workKey = "0123456789ABCDEG"}, {}, -1, ""}, Reason::kInputRefused},
      {{"master index 33", {.masterKeyId = 33}, {kV2}, -1, ""}, Reason::kInputRefused},
      {{"12-character account", {.account = "123456789012"}, {kV2, S(1, 2, kK1), A(1, 2), N(6), kC}, -1, ""},
       Reason::kInputRefused},
      {{"S refused", {}, {kV2, S(1, 2, kK1)}, -1, "", PadBehaviour{{{'S', {0x55}}}, {}}}, Reason::kDeviceFailure},
      {{"V2 refused, then S silent", {}, {kV2, S(1, 2, kK1)}, -1, "", PadBehaviour{{{'V', {0x55}}, {'S', {}}}, {}}},
       Reason::kNoAnswer},
      {{"V2 unanswered", {}, {kV2}, -1, "", Silent('V')}, Reason::kNoAnswer},
      {{"no reply: nothing typed", {}, all, -1, "", Replying({})}, Reason::kNothingEntered},
      {{"reply stops half way", {}, all, -1, "", Replying(B("\x02" "10" "1234"))}, Reason::kNoAnswer},
      {{"entry count 3: no request, no reply", {.padTimes = 3}, {kV2, S(1, 2, kK1), A(1, 2), N(6), kC}, -1, ""},
       Reason::kNoAnswer},
      {{"abort byte instead of a reply", {}, all, -1, "", Replying(B("O"))}, Reason::kCancelled},
      {{"malformed reply", {}, all, -1, "", Replying(B("\x02" "10" "12345678901234" "\x03"))}, Reason::kBadAnswer},
      {{"reply of 75 bytes", {}, all, -1, "", Replying(ReplyFrame(std::vector<uint8_t>(75, 0x11)))}, Reason::kBadAnswer},
  };
  for (const auto& [c, reason] : cases) EXPECT_EQ(RunCase(c).Why(), reason) << c.name;
}

// V2 is given a fixed second; V1, S, A and N the time-out each; the reply's bytes one-second
// tries, as many as the time-out says.
TEST(GetEncryptedPinBlock, AcknowledgeWaits) {
  // The time-outs requested for the first four reads, in order: the version command, S, A and N.
  struct WaitCase {
    const char* name;
    int desType;
    std::vector<uint32_t> ackWaitsMs;
  };
  const std::vector<WaitCase> cases = {
      {"single DES", 1, {1000, 7000, 7000, 7000}},
      {"triple DES", 2, {7000, 7000, 7000, 7000}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    // One list scripts both flows. Triple DES sends V1 and other indexes and keys, but its command
    // letters come in the same order, V, S, A, N and I, and the pad's behaviour is set by letter.
    const std::vector<Bytes> frames = {kV2, S(1, 2, kK1), A(1, 2), N(6), I("03")};
    AnswerFrames(device, frames, Replying(ReplyFrame(kBlock)));
    PinPadPort port(device);
    std::array<char, PinPadPort::kPinBlockTextBytes> text{};
    ASSERT_EQ(port.GetEncryptedPinBlock(c.desType, 1, 6, 1, 2, kKey1.c_str(), kAccount.c_str(), text, "COM1", 9600,
                                        kTimeOut),
              0);
    const auto& reads = device.Reads();
    // One read for each of the four acknowledgements, then one for each byte of the reply frame.
    // The count is asserted first because the loops below index into the list.
    ASSERT_EQ(reads.size(), 4 + ReplyFrame(kBlock).size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reads[i].timeouts.totalMs, c.ackWaitsMs[i]) << i;
    // A whole second for a single byte, not the caller's time-out: seven such tries make up the 7
    // s that a silent pad costs.
    for (size_t i = 4; i < reads.size(); ++i) EXPECT_EQ(reads[i].timeouts.totalMs, 1000u) << i;
  }
}

TEST(GetEncryptedPinBlock, PortThatCannotBeOpenedReachesNothingAndFailsAtOnce) {
  // Types 1 and 2 take different paths after the open, so both have to stop there.
  for (int desType : {1, 2}) {
    SCOPED_TRACE(desType);
    ScriptedSerialDevice device;
    device.RefuseOpen();
    PinPadPort port(device);
    std::array<char, PinPadPort::kPinBlockTextBytes> text;
    text.fill(kUnwritten);
    EXPECT_EQ(port.GetEncryptedPinBlock(desType, 1, 6, 1, 2, kKey1.c_str(), kAccount.c_str(), text, "COM9", 9600,
                                        kTimeOut),
              -1);
    EXPECT_TRUE(device.Writes().empty());
    // No virtual time may pass, since there is no pad whose answer could be awaited.
    EXPECT_EQ(device.NowMs(), 0u);
    // The first character is enough here: even an empty text would have put its terminator there.
    EXPECT_EQ(text[0], kUnwritten);
  }
}

}  // namespace
