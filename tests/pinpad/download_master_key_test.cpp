// The master key download flow against the scripted port: accepted key lengths, the frames in
// order, the fixed waits, and what has been sent when each failure ends the flow.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/key_ring.h"
#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/bank_keys.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::KeyRing;
using torvadex::PadKey;
using torvadex::PinPadPort;
using torvadex::testing::AnswerFrames;
using torvadex::testing::Bytes;
using torvadex::testing::ExpectFlowOnLine;
using torvadex::testing::CodesOf;
using torvadex::testing::Frame;
using torvadex::testing::Nib;
using torvadex::testing::PadBehaviour;
using torvadex::testing::ScriptedSerialDevice;

// Seconds. It appears in the tables as 7000 ms of virtual time.
constexpr int kTimeOut = 7;

// Three key texts and, below, the bytes they stand for. The third begins with a zero byte, which
// would expose code that takes the converted key for a null-terminated string.
const std::string kKey1 = "0123456789ABCDEF";
const std::string kKey2 = "FEDCBA9876543210";
const std::string kKey3 = "00112233445566F7";
const std::vector<uint8_t> kK1 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const std::vector<uint8_t> kK2 = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const std::vector<uint8_t> kK3 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xF7};

// The key the slot holds now, from the call's store.
const torvadex::testing::HeldKeyStore kStore = torvadex::testing::BankKeyStore();
const std::string kCurrent = Nib(torvadex::testing::kBankMasterKey);
const Bytes kR = Frame("R");
const Bytes kV1 = Frame("V1");
const Bytes kV2 = Frame("V2");

// Joins key parts into the coded text that M3 expects, such as K1 K2 K1 for a double-length key.
std::string Keys(std::initializer_list<std::vector<uint8_t>> parts) {
  std::string text;
  for (const auto& part : parts) text += Nib(part);
  return text;
}

// The single-length download: slot, current key, new key. The helper narrows the slot to one byte,
// so expected frames are built just for slots that fit.
Bytes M(int slot, const std::vector<uint8_t>& key) { return Frame({"M", Nib({static_cast<uint8_t>(slot)}), kCurrent, Nib(key)}); }
// The triple-length download repeats the current key three times to match the length of the new
// one. The new key arrives already coded, usually from Keys. The slot travels as two characters:
// 27 is 0x1B and goes out as '1' and ';'.
Bytes M3(int slot, const std::string& newKeyNibbles) {
  return Frame({"M", Nib({static_cast<uint8_t>(slot)}), kCurrent, kCurrent, kCurrent, newKeyNibbles});
}

// One call and what it must put on the line. Success is 1 and failure -1. An empty frames list
// demands that nothing is sent; the times are optional, for cases that make no point about
// waiting.
struct Case {
  const char* name;
  int desType;
  int keyId;
  std::string key;
  std::vector<Bytes> frames;
  int result;
  PadBehaviour pad = {};
  std::optional<std::vector<uint64_t>> timesMs = {};
  std::optional<uint64_t> endMs = {};
};

// An empty answer for one command letter: the pad sends nothing back and the flow has to wait its
// time out.
PadBehaviour Silent(char command) { return PadBehaviour{{{command, {}}}, {}}; }

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  ScriptedSerialDevice device;
  AnswerFrames(device, c.frames, c.pad);
  PinPadPort port(device);
  KeyRing keys(kStore);
  EXPECT_EQ(port.DownloadMasterKey(keys, c.desType, c.keyId, c.key.c_str(), "COM2", 4800, kTimeOut), c.result);
  ExpectFlowOnLine(device, c.frames, "COM2", 4800, c.timesMs, c.endMs);
}

TEST(DownloadMasterKey, SingleDes) {
  // A text that is not 16 characters long is refused before sending, but a bad index is found
  // after R and V2 have gone out. Index 32 is the last one accepted. The reset has a fixed wait of
  // 5 s, V2 one of 1 s, and M has the caller's time-out, so with nothing acknowledged the flow
  // ends at 5000 + 1000 = 6000 ms.
  const std::vector<Case> cases = {
      {"16 characters into index 2", 1, 2, kKey1, {kR, kV2, M(2, kK1)}, 1, {}, {{0, 0, 0}}, 0},
      {"a key beginning with a zero byte", 1, 0, kKey3, {kR, kV2, M(0, kK3)}, 1},
      {"index 32", 1, 32, kKey2, {kR, kV2, M(32, kK2)}, 1},
      // Not refused: the codec's rule for invalid characters decides the bytes loaded.
      {"lowercase hexadecimal", 1, 1, "0123456789abcdef", {kR, kV2, M(1, {0x01, 0x23, 0x45, 0x67, 0x89, 0x10, 0x30, 0x50})}, 1},
      {"non-ASCII bytes", 1, 1, "\xC3\xA9" "23456789ABCDEF", {kR, kV2, M(1, {0x30, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})}, 1},
      {"V2 not acknowledged costs 1 s and does not stop the download", 1, 2, kKey1, {kR, kV2, M(2, kK1)}, 1, Silent('V'),
       {{0, 0, 1000}}, 1000},
      {"M acknowledged at the end of the time-out", 1, 2, kKey1, {kR, kV2, M(2, kK1)}, 1, PadBehaviour{{}, {{'M', 7000}}}, {}, 7000},
      {"15 characters", 1, 2, kKey1.substr(0, 15), {}, -1},
      {"17 characters", 1, 2, kKey1 + "0", {}, -1},
      {"32 characters", 1, 2, kKey1 + kKey2, {}, -1},
      {"empty key", 1, 2, "", {}, -1},
      {"reset not acknowledged: V2 still goes out, M does not", 1, 2, kKey1, {kR, kV2}, -1, Silent('R'), {{0, 5000}}, 5000},
      {"reset refused", 1, 2, kKey1, {kR, kV2}, -1, PadBehaviour{{{'R', {0x55}}}, {}}, {}, 0},
      {"nothing acknowledged", 1, 2, kKey1, {kR, kV2}, -1, PadBehaviour{{{'R', {}}, {'V', {}}}, {}}, {{0, 5000}}, 6000},
      {"M not acknowledged", 1, 2, kKey1, {kR, kV2, M(2, kK1)}, -1, Silent('M'), {}, 7000},
      {"M too late", 1, 2, kKey1, {kR, kV2, M(2, kK1)}, -1, PadBehaviour{{}, {{'M', 7001}}}, {}, 7000},
      {"index 33", 1, 33, kKey1, {kR, kV2}, -1},
      {"index -1", 1, -1, kKey1, {kR, kV2}, -1},
      {"index INT_MIN", 1, INT_MIN, kKey1, {kR, kV2}, -1},
  };
  for (const Case& c : cases) RunCase(c);
}

// DES types other than 1 take this path, as the rows for 0 and 3 show. The slot is three times the
// key id, so id 2 loads slot 6 and id 9, the highest accepted, slot 27. Unlike V2, V1 has to be
// acknowledged, within 2 s, before M may follow. M then has a fixed 20 s, whatever time-out was
// passed.
TEST(DownloadMasterKey, TripleDes) {
  // Key lengths are judged in two stages. Lengths of 15, 40 and 100 are no multiple of 16 and fail
  // before sending. Lengths of 0, 64, 80 and 96 pass that stage and fail after R and V1, since a
  // key of 16, 32 or 48 characters is needed.
  const std::vector<Case> cases = {
      {"32 characters as K1 K2 K1 into slot 3", 2, 1, kKey1 + kKey2, {kR, kV1, M3(3, Keys({kK1, kK2, kK1}))}, 1, {},
       {{0, 0, 0}}, 0},
      {"16 characters as K K K", 2, 0, kKey1, {kR, kV1, M3(0, Keys({kK1, kK1, kK1}))}, 1},
      {"48 characters as they are", 2, 2, kKey1 + kKey2 + kKey3, {kR, kV1, M3(6, Keys({kK1, kK2, kK3}))}, 1},
      {"DES type 0", 0, 1, kKey1 + kKey2, {kR, kV1, M3(3, Keys({kK1, kK2, kK1}))}, 1},
      {"DES type 3", 3, 1, kKey1 + kKey2, {kR, kV1, M3(3, Keys({kK1, kK2, kK1}))}, 1},
      {"key id 9 is slot '1' ';'", 2, 9, kKey1, {kR, kV1, M3(27, Keys({kK1, kK1, kK1}))}, 1},
      {"M acknowledged after 19.999 s, whatever the time-out", 2, 1, kKey1, {kR, kV1, M3(3, Keys({kK1, kK1, kK1}))}, 1,
       PadBehaviour{{}, {{'M', 19999}}}, {}, 19999},
      {"M not acknowledged: a fixed 20 s", 2, 1, kKey1, {kR, kV1, M3(3, Keys({kK1, kK1, kK1}))}, -1, Silent('M'), {}, 20000},
      {"40 characters", 2, 1, kKey1 + kKey2 + "01234567", {}, -1},
      {"15 characters", 2, 1, kKey1.substr(0, 15), {}, -1},
      {"empty key: reset and V1, then failure", 2, 1, "", {kR, kV1}, -1},
      {"64 characters", 2, 1, kKey1 + kKey2 + kKey3 + kKey1, {kR, kV1}, -1},
      {"80 characters", 2, 1, std::string(80, 'A'), {kR, kV1}, -1},
      {"96 characters", 2, 1, std::string(96, 'A'), {kR, kV1}, -1},
      {"100 characters", 2, 1, std::string(100, 'A'), {}, -1},
      {"key id 10", 2, 10, kKey1, {kR, kV1}, -1},
      {"key id -1", 2, -1, kKey1, {kR, kV1}, -1},
      {"key id INT_MAX", 2, INT_MAX, kKey1, {kR, kV1}, -1},
      {"reset not acknowledged: V1 still goes out", 2, 1, kKey1, {kR, kV1}, -1, Silent('R'), {{0, 5000}}, 5000},
      {"V1 not acknowledged within 2 s", 2, 1, kKey1, {kR, kV1}, -1, Silent('V'), {{0, 0}}, 2000},
      {"V1 acknowledged at 2 s", 2, 1, kKey1, {kR, kV1, M3(3, Keys({kK1, kK1, kK1}))}, 1, PadBehaviour{{}, {{'V', 2000}}}},
      {"V1 refused", 2, 1, kKey1, {kR, kV1}, -1, PadBehaviour{{{'V', {0x55}}}, {}}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Texts too long for the 50-byte key buffer are refused before anything goes out.
TEST(DownloadMasterKey, OverlongKeyTextsAreRefusedBeforeSending) {
  // Two characters make one byte, so 100 characters would just fill the buffer and 101 are too
  // many. 112 characters pass a test for multiples of 16 but would need 56 bytes, so the size
  // limit has to catch them.
  const std::vector<Case> cases = {
      {"101 characters, single", 1, 1, std::string(101, '0'), {}, -1},
      {"101 characters, triple", 2, 1, std::string(101, '0'), {}, -1},
      {"112 characters, a multiple of 16", 2, 1, std::string(112, '0'), {}, -1},
      {"10,000 characters", 2, 1, std::string(10000, '0'), {}, -1},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(DownloadMasterKey, PortThatCannotBeOpenedFailsAtOnce) {
  for (int desType : {1, 2}) {
    SCOPED_TRACE(desType);
    ScriptedSerialDevice device;
    device.RefuseOpen();
    PinPadPort port(device);
    KeyRing keys(kStore);
    EXPECT_EQ(port.DownloadMasterKey(keys, desType, 1, kKey1.c_str(), "COM3", 9600, kTimeOut), -1);
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_EQ(device.NowMs(), 0u);
  }
}

// Without DEFAULT_MASTER_KEY installed the download opens and sends nothing, whatever else is
// wrong with the call, and names the key for the trace.
TEST(DownloadMasterKey, CurrentKeyNotInstalledSendsNothing) {
  const torvadex::testing::HeldKeyStore store = torvadex::testing::BankKeyStore(PadKey::kDefaultMasterKey);
  for (int desType : {1, 2}) {
    for (const std::string& key : {kKey1, std::string("not hexadecimal")}) {
      SCOPED_TRACE(std::to_string(desType) + " " + key);
      ScriptedSerialDevice device;
      PinPadPort port(device);
      KeyRing keys(store);
      const torvadex::DeviceResult result = port.DownloadMasterKey(keys, desType, 1, key.c_str(), "COM3", 9600, kTimeOut);
      EXPECT_EQ(result, -1);
      EXPECT_EQ(result.Why(), torvadex::Reason::kNoKey);
      EXPECT_EQ(keys.Missing(), "DEFAULT_MASTER_KEY is not installed");
      EXPECT_EQ(device.OpenCount(), 0);
    }
  }
}

TEST(ResetPinPad, OpensResetsAndCloses) {
  // Each row gives the pad's single answer and the virtual time at which the call must return.
  struct ResetCase {
    const char* name;
    bool refuseOpen;
    Bytes answer;
    int result;
    uint64_t endMs;
  };
  // With no pad attached this call waits the caller's 7 s, unlike the reset inside the key
  // download, which has its own 5 s.
  const std::vector<ResetCase> cases = {
      {"acknowledged", false, {0xAA}, 1, 0},
      {"refused", false, {0x55}, -1, 0},
      {"no pad attached", false, {}, -1, 7000},
      {"port that cannot be opened", true, {0xAA}, -1, 0},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    if (c.refuseOpen) device.RefuseOpen();
    // Answers the first write. It is scripted for the refused port too, where no write ever uses
    // it.
    device.AnswerWrite(0, c.answer);
    PinPadPort port(device);
    EXPECT_EQ(port.ResetPinPad("COM5", 2400, kTimeOut), c.result);
    // Both branches name the vector type, since the conditional operator needs a common type and
    // bare braces have none.
    EXPECT_EQ(device.Writes(), c.refuseOpen ? std::vector<Bytes>{} : std::vector<Bytes>{kR});
    // Checked for the refused port as well, so the device must record the name and speed of an
    // attempt and not just of a success.
    EXPECT_EQ(device.OpenedName(), "COM5");
    EXPECT_EQ(device.OpenedBaud(), 2400);
    // The port must be closed again on return, after a failure as after a success.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.NowMs(), c.endMs);
  }
}

}  // namespace
