// Session-key PIN entry in both modes against the scripted port in virtual time, with a known
// session key: the frames in order, what stops the flow and what doesn't, the waits, and the PIN
// decrypted into the area.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/des_engine.h"
#include "keys/key_ring.h"
#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/known_random.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/bank_keys.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::DesEngine;
using torvadex::KeyRing;
using torvadex::PadKey;
using torvadex::PinPadPort;
using torvadex::Reason;
using torvadex::testing::AnswerFrames;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::CodesOf;
using torvadex::testing::ExpectFlowOnLine;
using torvadex::testing::Frame;
using torvadex::testing::Hex;
using torvadex::testing::Join;
using torvadex::testing::KnownRandom;
using torvadex::testing::Nib;
using torvadex::testing::PadBehaviour;
using torvadex::testing::ReplyFrame;
using torvadex::testing::ScriptedSerialDevice;

// Passed as iTimeOut, in seconds. One unanswered acknowledgement therefore costs 4000 ms of
// virtual time, which is where the 4000, 8000 and 12000 in the cases come from.
constexpr int kTimeOut = 4;
constexpr char kGuard = 'x';

// One 8-byte key for mode 1 and a 24-byte one for mode 3. KnownRandom hands them out as the drawn
// key, so the tests can work out the "S" frame and the encrypted reply in advance.
const Bytes kSessionKey = Hex("3B1F5A7C9E2D4068");
const Bytes kSessionKey3 = Hex("3B1F5A7C9E2D4068 C1E3F5A7092B4D6F 7A5C3E1F0B2D4968");

// The output has the size of the data, so the data must come in whole 8-byte blocks. The key's
// size goes to the engine along with it: 8 bytes for kMaster and kSessionKey, 24 for kSessionKey3.
// A failed encryption is recorded but doesn't stop the caller.
Bytes DesEncrypt(const Bytes& key, const Bytes& data) {
  DesEngine des;
  Bytes out(data.size());
  EXPECT_EQ(des.Encrypt(key.data(), static_cast<int>(key.size()), data.data(), static_cast<int>(data.size()), out.data()),
            0);
  return out;
}

// The keys come from the call's store: these, which no build holds.
const Bytes kMaster = torvadex::testing::kBankMasterKey;
const Bytes kMasterDouble = torvadex::testing::kBankMasterKeyDouble;
const Bytes kSessionMaster = torvadex::testing::kBankSessionMasterKeyTriple;
const torvadex::testing::HeldKeyStore kStore = torvadex::testing::BankKeyStore();

// One byte becomes two nibble characters, the same coding as the length field of a reply. The cast
// drops anything above the low 8 bits.
std::string Index(int value) { return Nib({static_cast<uint8_t>(value)}); }

// The frames, written from the pad's command table.
const Bytes kR = Frame("R");
const Bytes kV1 = Frame("V1");
const Bytes kC = Frame("C");
// The session key travels encrypted under the default master key. "A" repeats the two index values
// of "S", so a change to one frame needs the same change in the other.
const Bytes kS1 = Frame({"S", Index(1), Index(3), Nib(DesEncrypt(kMaster, kSessionKey))});
const Bytes kA1 = Frame({"A", Index(1), Index(3)});
// The double-length key is spread to 24 bytes by repeating its first half at the end: first,
// second, first. The session master key follows it, and "S" in this mode is encrypted under that
// key, which is why "M" precedes "S" in the flow.
const Bytes kM3 = Frame({"M", Index(3), Nib(Join({Bytes(kMasterDouble.begin(), kMasterDouble.begin() + 8),
                                                   Bytes(kMasterDouble.begin() + 8, kMasterDouble.end()),
                                                   Bytes(kMasterDouble.begin(), kMasterDouble.begin() + 8)})),
                         Nib(kSessionMaster)});
const Bytes kS3 = Frame({"S", Index(3), Index(3), Nib(DesEncrypt(kSessionMaster, kSessionKey3))});
const Bytes kA3 = Frame({"A", Index(3), Index(3)});
Bytes N(int length) { return Frame({"N", Index(length)}); }
// The two digits go in as text, not through Nib. The first is 0 for an iPadTimes of 0 or 1 and 1
// for the other values tried. The second is 1 in DES mode; in triple mode it is 3 with a PIN
// length and 1 without.
Bytes F(const std::string& digits) { return Frame({"F", digits}); }

// The values are the iEncryptType numbers handed to ReadPin, so they can't be renumbered freely.
enum class Mode { kDes = 1, kTriple = 3 };

// The PIN as the pad sends it: the clear block encrypted under the session key of the mode,
// then any bytes after the block as they are.
Bytes PinReply(Mode mode, const Bytes& clear, const Bytes& more = {}) {
  // The clear block must be exactly 8 bytes for the length of the reply to come out as the cases
  // state, for example 8 + 3 = 11.
  const Bytes block = DesEncrypt(mode == Mode::kDes ? kSessionKey : kSessionKey3, clear);
  return ReplyFrame(Join({block, more}));
}

// Four digit codes and four zero bytes make one full DES block. The first zero byte ends the PIN
// in the area.
const Bytes kPin1234 = Join({CodesOf("1234"), Bytes(4, 0)});

// The frames serve twice: they tell the scripted pad which writes to answer, and they are the
// exact sequence expected on the line. A case that stops early lists just the frames sent up to
// that point. timesMs, where given, has one entry per frame; endMs is the virtual time when the
// call has returned.
struct Case {
  const char* name;
  Mode mode;
  int padTimes;
  int pinLength;
  std::vector<Bytes> frames;
  int result;
  std::string pin;  // on success
  PadBehaviour pad = {};
  std::optional<std::vector<uint64_t>> timesMs = {};
  std::optional<uint64_t> endMs = {};
};

// Works on its own copy, so a shared prefix such as upToN stays as it is for the next case.
std::vector<Bytes> Then(std::vector<Bytes> frames, const Bytes& more) {
  frames.push_back(more);
  return frames;
}

// Replaces the reply to "F" and sets no delay of its own.
PadBehaviour Answering(Mode mode, const Bytes& clear, const Bytes& more = {}) {
  return PadBehaviour{{{'F', PinReply(mode, clear, more)}}, {}};
}

torvadex::DeviceResult RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  ScriptedSerialDevice device;
  PadBehaviour pad = c.pad;
  pad.answers.try_emplace('F', PinReply(c.mode, kPin1234));
  AnswerFrames(device, c.frames, pad);
  KnownRandom random(c.mode == Mode::kDes ? kSessionKey : kSessionKey3);
  PinPadPort port(device, {}, random);
  std::array<char, PinPadPort::kPinTextBytes + 8> area{};
  std::fill(area.begin() + PinPadPort::kPinTextBytes, area.end(), kGuard);

  KeyRing keys(kStore);
  const torvadex::DeviceResult result = port.ReadPin(keys, static_cast<int>(c.mode), 0, c.padTimes, c.pinLength,
                                                     PinPadPort::PinText(area.data(), PinPadPort::kPinTextBytes), "COM2",
                                                     4800, kTimeOut);
  EXPECT_EQ(result, c.result);
  ExpectFlowOnLine(device, c.frames, "COM2", 4800, c.timesMs, c.endMs);
  EXPECT_EQ(random.Draws(), 1) << "one fresh key per call";
  EXPECT_EQ(std::string(area.data()), c.result == 0 ? c.pin : "");
  EXPECT_EQ(area[8], 0) << "a decrypted block fills the first 8 bytes only";
  EXPECT_EQ(area[9], 0);
  for (size_t i = PinPadPort::kPinTextBytes; i < area.size(); ++i) EXPECT_EQ(area[i], kGuard) << i;
  return result;
}

// In this mode only "R" has to be acknowledged. Missing or refused answers to "S", "A" and "N"
// cost their wait at most, and "C" goes out even when the reply to "F" fails. With three silent
// frames, "S" leaves at 0, "A" at 4000, "N" at 8000 and "F" at 12000; the reply comes 100 ms later
// and "C" follows at 12100. A length of 0x10C keeps its low byte, 0x0C, so "N" carries 12. A reply
// of 11 bytes plus its zero byte still fits, one of 12 doesn't.
TEST(ReadSessionPinDes, Entries) {
  const std::vector<Bytes> all = {kR, kS1, kA1, N(6), F("01"), kC};
  const std::vector<Case> cases = {
      {"complete entry", Mode::kDes, 1, 6, all, 0, "1234", {}, {{0, 0, 0, 0, 0, 100}}, 100},
      {"no PIN length: N carries 0 and the mode digit stays 1", Mode::kDes, 1, 0, {kR, kS1, kA1, N(0), F("01"), kC}, 0,
       "1234"},
      {"PIN length of its low 8 bits", Mode::kDes, 1, 0x10C, {kR, kS1, kA1, N(12), F("01"), kC}, 0, "1234"},
      {"iPadTimes 0", Mode::kDes, 0, 6, all, 0, "1234"},
      {"iPadTimes 2", Mode::kDes, 2, 6, {kR, kS1, kA1, N(6), F("11"), kC}, 0, "1234"},
      {"iPadTimes 5", Mode::kDes, 5, 6, {kR, kS1, kA1, N(6), F("11"), kC}, 0, "1234"},
      {"iPadTimes -1", Mode::kDes, -1, 6, {kR, kS1, kA1, N(6), F("11"), kC}, 0, "1234"},
      {"refused S goes on", Mode::kDes, 1, 6, all, 0, "1234", PadBehaviour{{{'S', {0x55}}}, {}}},
      {"unanswered S, A and N go on after their waits", Mode::kDes, 1, 6, all, 0, "1234",
       PadBehaviour{{{'S', {}}, {'A', {}}, {'N', {}}}, {}}, {{0, 0, 4000, 8000, 12000, 12100}}},
      {"eight digits: no zero byte in the block", Mode::kDes, 1, 8, {kR, kS1, kA1, N(8), F("01"), kC}, 0, "12345678",
       Answering(Mode::kDes, CodesOf("12345678"))},
      {"zero bytes inside the block end the PIN", Mode::kDes, 1, 6, all, 0, "12",
       Answering(Mode::kDes, Join({CodesOf("12"), {0}, CodesOf("45"), {0, '7', 0}}))},
      {"a block that begins with a zero byte: empty PIN", Mode::kDes, 1, 6, all, 0, "",
       Answering(Mode::kDes, Join({{0}, CodesOf("1234567")}))},
      {"reply of length 0: empty PIN", Mode::kDes, 1, 6, all, 0, "", PadBehaviour{{{'F', B("\x02" "00" "\x03")}}, {}}},
      {"reply of 11 bytes: the first block only", Mode::kDes, 1, 6, all, 0, "1234",
       Answering(Mode::kDes, kPin1234, CodesOf("999"))},
      {"R not acknowledged", Mode::kDes, 1, 6, {kR}, -1, "", PadBehaviour{{{'R', {}}}, {}}, {}, 4000},
      {"R refused", Mode::kDes, 1, 6, {kR}, -1, "", PadBehaviour{{{'R', {0x55}}}, {}}},
      {"no reply to F: C, then failure", Mode::kDes, 1, 6, all, -1, "", PadBehaviour{{{'F', {}}}, {}},
       {{0, 0, 0, 0, 0, 4000}}, 4000},
      {"abort instead of the reply", Mode::kDes, 1, 6, all, -1, "", PadBehaviour{{{'F', B("O")}}, {}}},
      {"malformed reply", Mode::kDes, 1, 6, all, -1, "", PadBehaviour{{{'F', B("\x02" "10" "0123" "\x03")}}, {}}},
      {"reply of 12 bytes does not fit", Mode::kDes, 1, 6, all, -1, "", Answering(Mode::kDes, kPin1234, CodesOf("9999"))},
      {"reply of 90 bytes", Mode::kDes, 1, 6, all, -1, "", Answering(Mode::kDes, kPin1234, Bytes(82, '9'))},
  };
  // Copied rather than referenced, because the delay is added to the case before it runs.
  for (Case c : cases) {
    // The reply to F arrives 100 ms after it, the cardholder's time.
    c.pad.delaysMs.try_emplace('F', 100);
    RunCase(c);
  }
}

// Stricter than DES mode: a missing or refused acknowledgement ends the flow at that frame, except
// for "M", after which it goes on. A failed reply to "F" ends it without "C". Without a PIN
// length, "N" carries 13 and the mode digit falls from 3 to 1. The reply limit is higher here: 19
// bytes plus the zero byte fit, 20 don't.
TEST(ReadSessionPinTriple, Entries) {
  const std::vector<Bytes> all = {kR, kV1, kM3, kS3, kA3, N(6), F("03"), kC};
  // The frames before "F", used as they stand when "N" fails and extended by "F" when its reply
  // does.
  const std::vector<Bytes> upToN = {kR, kV1, kM3, kS3, kA3, N(6)};
  const std::vector<Case> cases = {
      {"complete entry", Mode::kTriple, 1, 6, all, 0, "1234", {}, {{0, 0, 0, 0, 0, 0, 0, 0}}, 0},
      {"no PIN length: N carries 13 and the mode digit is 1", Mode::kTriple, 1, 0,
       {kR, kV1, kM3, kS3, kA3, N(13), F("01"), kC}, 0, "1234"},
      {"iPadTimes 0", Mode::kTriple, 0, 6, all, 0, "1234"},
      {"iPadTimes 2", Mode::kTriple, 2, 6, {kR, kV1, kM3, kS3, kA3, N(6), F("13"), kC}, 0, "1234"},
      {"iPadTimes 5, no PIN length", Mode::kTriple, 5, 0, {kR, kV1, kM3, kS3, kA3, N(13), F("11"), kC}, 0, "1234"},
      {"iPadTimes -1", Mode::kTriple, -1, 6, {kR, kV1, kM3, kS3, kA3, N(6), F("13"), kC}, 0, "1234"},
      {"unanswered M: 20 seconds, then S", Mode::kTriple, 1, 6, all, 0, "1234", PadBehaviour{{{'M', {}}}, {}},
       {{0, 0, 0, 20000, 20000, 20000, 20000, 20000}}, 20000},
      {"refused M goes on", Mode::kTriple, 1, 6, all, 0, "1234", PadBehaviour{{{'M', {0x55}}}, {}}},
      {"eight digits", Mode::kTriple, 1, 8, {kR, kV1, kM3, kS3, kA3, N(8), F("03"), kC}, 0, "87654321",
       Answering(Mode::kTriple, CodesOf("87654321"))},
      {"zero byte at the start", Mode::kTriple, 1, 6, all, 0, "", Answering(Mode::kTriple, Join({{0}, CodesOf("1234567")}))},
      {"zero bytes inside", Mode::kTriple, 1, 6, all, 0, "123", Answering(Mode::kTriple, Join({CodesOf("123"), Bytes(5, 0)}))},
      {"reply of length 0: empty PIN", Mode::kTriple, 1, 6, all, 0, "", PadBehaviour{{{'F', B("\x02" "00" "\x03")}}, {}}},
      {"reply of 19 bytes: the first block only", Mode::kTriple, 1, 6, all, 0, "1234",
       Answering(Mode::kTriple, kPin1234, Bytes(11, 0xEE))},
      {"R not acknowledged", Mode::kTriple, 1, 6, {kR}, -1, "", PadBehaviour{{{'R', {}}}, {}}, {}, 4000},
      {"V1 not acknowledged", Mode::kTriple, 1, 6, {kR, kV1}, -1, "", PadBehaviour{{{'V', {}}}, {}}, {}, 4000},
      {"V1 refused", Mode::kTriple, 1, 6, {kR, kV1}, -1, "", PadBehaviour{{{'V', {0x55}}}, {}}},
      {"S not acknowledged", Mode::kTriple, 1, 6, {kR, kV1, kM3, kS3}, -1, "", PadBehaviour{{{'S', {}}}, {}}, {}, 4000},
      {"A refused", Mode::kTriple, 1, 6, {kR, kV1, kM3, kS3, kA3}, -1, "", PadBehaviour{{{'A', {0x55}}}, {}}},
      {"N not acknowledged", Mode::kTriple, 1, 6, upToN, -1, "", PadBehaviour{{{'N', {}}}, {}}, {}, 4000},
      {"no reply to F: no C", Mode::kTriple, 1, 6, Then(upToN, F("03")), -1, "", PadBehaviour{{{'F', {}}}, {}}, {},
       4000},
      {"abort instead of the reply: no C", Mode::kTriple, 1, 6, Then(upToN, F("03")), -1, "",
       PadBehaviour{{{'F', B("O")}}, {}}},
      {"reply of 20 bytes does not fit: no C", Mode::kTriple, 1, 6, Then(upToN, F("03")), -1, "",
       Answering(Mode::kTriple, kPin1234, Bytes(12, 0xEE))},
  };
  // No delay is added for "F" here, so the times in these cases consist of waits alone.
  for (const Case& c : cases) RunCase(c);
}

// A pad silent to its first command is not there; silence before the reply to "F" is the
// customer's, who typed nothing; a reply that stops half way is the pad's again.
TEST(ReadSessionPin, SilenceNamesWhoseItWas) {
  using torvadex::Reason;
  const std::vector<Bytes> all1 = {kR, kS1, kA1, N(6), F("01"), kC};
  const std::vector<Bytes> upToF3 = {kR, kV1, kM3, kS3, kA3, N(6), F("03")};
  const std::vector<std::pair<Case, Reason>> cases = {
      {{"mode 1, R unanswered", Mode::kDes, 1, 6, {kR}, -1, "", PadBehaviour{{{'R', {}}}, {}}}, Reason::kNoAnswer},
      {{"mode 3, R unanswered", Mode::kTriple, 1, 6, {kR}, -1, "", PadBehaviour{{{'R', {}}}, {}}}, Reason::kNoAnswer},
      {{"mode 1, nothing typed", Mode::kDes, 1, 6, all1, -1, "", PadBehaviour{{{'F', {}}}, {}}}, Reason::kNothingEntered},
      {{"mode 3, nothing typed", Mode::kTriple, 1, 6, upToF3, -1, "", PadBehaviour{{{'F', {}}}, {}}},
       Reason::kNothingEntered},
      {{"mode 1, reply stops half way", Mode::kDes, 1, 6, all1, -1, "", PadBehaviour{{{'F', B("\x02" "10" "12")}}, {}}},
       Reason::kNoAnswer},
  };
  for (const auto& [c, reason] : cases) EXPECT_EQ(RunCase(c).Why(), reason) << c.name;
}

// Acknowledgements are awaited iTimeOut seconds each, "M" a fixed 20; each byte of the reply
// gets one-second tries.
TEST(ReadSessionPin, Waits) {
  struct WaitCase {
    Mode mode;
    std::vector<uint32_t> ackWaitsMs;
  };
  for (const WaitCase& c : {WaitCase{Mode::kDes, {4000, 4000, 4000, 4000}},
                            WaitCase{Mode::kTriple, {4000, 4000, 20000, 4000, 4000, 4000}}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScriptedSerialDevice device;
    const std::vector<Bytes> frames =
        c.mode == Mode::kDes ? std::vector<Bytes>{kR, kS1, kA1, N(6), F("01"), kC}
                             : std::vector<Bytes>{kR, kV1, kM3, kS3, kA3, N(6), F("03"), kC};
    AnswerFrames(device, frames, Answering(c.mode, kPin1234));
    KnownRandom random(c.mode == Mode::kDes ? kSessionKey : kSessionKey3);
    PinPadPort port(device, {}, random);
    std::array<char, PinPadPort::kPinTextBytes> area{};
    KeyRing keys(kStore);
    ASSERT_EQ(port.ReadPin(keys, static_cast<int>(c.mode), 0, 1, 6, area, "COM2", 9600, kTimeOut), 0);
    const auto& reads = device.Reads();
    ASSERT_EQ(reads.size(), c.ackWaitsMs.size() + PinReply(c.mode, kPin1234).size());
    for (size_t i = 0; i < c.ackWaitsMs.size(); ++i) EXPECT_EQ(reads[i].timeouts.totalMs, c.ackWaitsMs[i]) << i;
    for (size_t i = c.ackWaitsMs.size(); i < reads.size(); ++i) EXPECT_EQ(reads[i].timeouts.totalMs, 1000u) << i;
  }
}

TEST(ReadSessionPin, FailedRandomSourceSendsNothing) {
  for (const Mode mode : {Mode::kDes, Mode::kTriple}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScriptedSerialDevice device;
    KnownRandom broken({}, true);
    PinPadPort port(device, {}, broken);
    std::array<char, PinPadPort::kPinTextBytes> area{};
    KeyRing keys(kStore);
    EXPECT_EQ(port.ReadPin(keys, static_cast<int>(mode), 0, 1, 6, area, "COM2", 9600, kTimeOut), -1);
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST(ReadSessionPin, PortThatCannotBeOpenedFailsAtTheReset) {
  for (const Mode mode : {Mode::kDes, Mode::kTriple}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScriptedSerialDevice device;
    device.RefuseOpen();
    KnownRandom random(kSessionKey3);
    PinPadPort port(device, {}, random);
    std::array<char, PinPadPort::kPinTextBytes> area{};
    KeyRing keys(kStore);
    EXPECT_EQ(port.ReadPin(keys, static_cast<int>(mode), 0, 1, 6, area, "COM2", 9600, kTimeOut), -1);
    EXPECT_EQ(random.Draws(), 1);
    EXPECT_EQ(device.NowMs(), 0u) << "the reset fails without waiting, and nothing follows it";
  }
}

// A key the entry needs that is not installed ends it before anything is opened, drawn or sent,
// naming the key for the trace; the other mode's keys are not asked for.
TEST(ReadSessionPin, KeyNotInstalledSendsNothing) {
  const struct {
    Mode mode;
    PadKey missing;
  } cases[] = {{Mode::kDes, PadKey::kDefaultMasterKey},
               {Mode::kTriple, PadKey::kDefaultMasterKeyDouble},
               {Mode::kTriple, PadKey::kSessionMasterKeyTriple}};
  for (const auto& c : cases) {
    const std::string name(torvadex::PadKeyName(c.missing));
    SCOPED_TRACE(name);
    ScriptedSerialDevice device;
    KnownRandom random(kSessionKey3);
    PinPadPort port(device, {}, random);
    const torvadex::testing::HeldKeyStore store = torvadex::testing::BankKeyStore(c.missing);
    KeyRing keys(store);
    std::array<char, PinPadPort::kPinTextBytes> area{};
    area.fill('x');
    const torvadex::DeviceResult result = port.ReadPin(keys, static_cast<int>(c.mode), 0, 1, 6, area, "COM2", 9600, kTimeOut);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(result.Why(), Reason::kNoKey);
    EXPECT_EQ(keys.Missing(), name + " is not installed");
    EXPECT_EQ(device.OpenCount(), 0);
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_EQ(random.Draws(), 0);
    EXPECT_EQ(std::string(area.data(), area.size()), std::string(area.size(), '\0')) << "the PIN area is wiped";
  }
  // The single-DES entry needs the master key alone.
  ScriptedSerialDevice device;
  AnswerFrames(device, {kR, kS1, kA1, N(6), F("01"), kC}, Answering(Mode::kDes, kPin1234));
  KnownRandom random(kSessionKey);
  PinPadPort port(device, {}, random);
  const torvadex::testing::HeldKeyStore onlyMaster{{PadKey::kDefaultMasterKey, kMaster}};
  KeyRing keys(onlyMaster);
  std::array<char, PinPadPort::kPinTextBytes> area{};
  EXPECT_EQ(port.ReadPin(keys, static_cast<int>(Mode::kDes), 0, 1, 6, area, "COM2", 9600, kTimeOut), 0);
  EXPECT_EQ(std::string(area.data()), "1234");
  EXPECT_EQ(keys.Missing(), "");
}

// The system source: every call draws a new key, so two entries load different keys.
TEST(ReadSessionPin, SystemSourceGivesEachCallItsOwnKey) {
  for (const Mode mode : {Mode::kDes, Mode::kTriple}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<Bytes> keyFrames;
    for (int call = 0; call < 2; ++call) {
      ScriptedSerialDevice device;
      for (size_t i = 0; i < 8; ++i) device.AnswerWrite(i, torvadex::testing::kAck);
      PinPadPort port(device);
      std::array<char, PinPadPort::kPinTextBytes> area{};
      KeyRing keys(kStore);
      port.ReadPin(keys, static_cast<int>(mode), 0, 1, 6, area, "COM2", 9600, 1);
      const size_t sIndex = mode == Mode::kDes ? 1 : 3;
      ASSERT_GT(device.Writes().size(), sIndex);
      keyFrames.push_back(device.Writes()[sIndex]);
      EXPECT_EQ(keyFrames.back().at(1), 'S');
    }
    EXPECT_NE(keyFrames[0], keyFrames[1]);
  }
}

}  // namespace
