// Plain PIN entry through the entry dispatch, against the scripted port in virtual time: the
// bare commands for every mode and form, the collector's keys, its waits, and the PIN area.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "serial/reply_bound.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::PinPadPort;
using torvadex::Reason;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::ScriptedSerialDevice;

constexpr int kTimeOut = 5;
constexpr uint64_t kKeyGapMs = 700;
constexpr char kGuard = 'x';

// The PIN area as ReadwebPin hands it over, zero-filled, with a guard behind it that must stay.
struct PinArea {
  std::array<char, PinPadPort::kPinTextBytes + 8> bytes{};
  PinArea() { std::fill(bytes.begin() + PinPadPort::kPinTextBytes, bytes.end(), kGuard); }
  PinPadPort::PinText Text() { return PinPadPort::PinText(bytes.data(), PinPadPort::kPinTextBytes); }
  std::string Pin() const { return std::string(bytes.data()); }
  bool AllZero() const {
    return std::all_of(bytes.begin(), bytes.begin() + PinPadPort::kPinTextBytes, [](char c) { return c == 0; });
  }
  bool GuardIntact() const {
    return std::all_of(bytes.begin() + PinPadPort::kPinTextBytes, bytes.end(), [](char c) { return c == kGuard; });
  }
};

struct Entry {
  int encryptType = 0;
  int commandForm = 0;  // iBp_K_1200
  int padTimes = 1;
};

// Plain entry needs no key: the store holds none.
torvadex::DeviceResult ReadPin(ScriptedSerialDevice& device, const Entry& entry, PinArea& area, int timeOut = kTimeOut) {
  PinPadPort port(device);
  const torvadex::testing::HeldKeyStore noKeys;
  torvadex::KeyRing keys(noKeys);
  return port.ReadPin(keys, entry.encryptType, entry.commandForm, entry.padTimes, 6, area.Text(), "COM3", 2400, timeOut);
}

// What the cardholder's keys do to the entry; the pad sends them one by one after the opening
// command, kKeyGapMs apart.
TEST(ReadPlainPin, Keys) {
  struct Case {
    const char* name;
    std::string keys;
    int result;
    std::string pin;  // on success
    Reason reason = Reason::kNone;
  };
  const std::vector<Case> cases = {
      {"four digits, then CR", "1234\r", 0, "1234"},
      {"clear, then four digits and ETX", "12,3456\x03", 0, "3456"},
      {"other bytes are ignored", "A#5\r", 0, "5"},
      {"bytes the pad should not send are ignored too", std::string("\x00\xff\x82\x1b" "7\n8\r", 8), 0, "78"},
      {"CR first: an empty PIN", "\r", 0, ""},
      {"ETX first", "\x03", 0, ""},
      {"clear as the last key before CR", "1234,\r", 0, ""},
      {"abort", "12O", -1, "", Reason::kCancelled},
      {"abort after a clear", ",O", -1, "", Reason::kCancelled},
      {"keys after the end are left on the line", "12\r34O", 0, "12"},
      {"nine digits fill the area", "123456789\r", 0, "123456789"},
      {"a tenth digit makes the entry fail at its end", "1234567890\r", -1, "", Reason::kInputRefused},
      {"digits after the ninth are dropped until a clear", "12345678901234,42\r", 0, "42"},
      {"a clear after a tenth digit starts a good entry again", "9876543210,13579\x03", 0, "13579"},
      {"abort after a tenth digit", "1234567890O", -1, "", Reason::kCancelled},
      {"lowercase o is an ignored byte, not abort", "1o2\r", 0, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.AnswerWrite(0, B(c.keys), kKeyGapMs, kKeyGapMs);
    PinArea area;
    const torvadex::DeviceResult result = ReadPin(device, {}, area);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.reason);
    EXPECT_EQ(device.Writes(), (std::vector<Bytes>{B("\x82"), B("\x83")})) << "the closing command on every path";
    EXPECT_EQ(area.Pin(), c.pin);
    if (c.result != 0) {
      EXPECT_TRUE(area.AllZero()) << "no digit of a failed entry stays";
    }
    EXPECT_TRUE(area.GuardIntact());
    EXPECT_FALSE(device.IsOpen());
  }
}

// Each key may take up to iTimeOut one-second tries; the entry as a whole has no limit. Every
// key is the customer's (the pad acknowledges nothing of plain entry), so a wait that runs out
// is nothing entered.
TEST(ReadPlainPin, WaitsForEachKeySeparately) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, std::string>> arrivals;  // absolute virtual time, keys
    int result;
    std::string pin;
    uint64_t closedAtMs;  // when the closing command went out
  };
  const std::vector<Case> cases = {
      {"silence", {}, -1, "", 5000},
      {"a pause just within the time-out", {{1000, "1"}, {5900, "2"}, {6000, "\r"}}, 0, "12", 6000},
      {"keys 4.5 s apart for 36 s", {{4500, "1"}, {9000, "2"}, {13500, ","}, {18000, "3"}, {22500, "4"}, {27000, "5"},
                                     {31500, "6"}, {36000, "\r"}}, 0, "3456", 36000},
      {"the customer stops half way", {{1000, "1"}, {2000, "2"}}, -1, "", 7000},
      {"a pause longer than the time-out", {{1000, "1"}, {7100, "2\r"}}, -1, "", 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    for (const auto& [atMs, keys] : c.arrivals) device.ArriveAt(atMs, B(keys));
    PinArea area;
    const torvadex::DeviceResult result = ReadPin(device, {}, area);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.result == 0 ? Reason::kNone : Reason::kNothingEntered);
    EXPECT_EQ(area.Pin(), c.pin);
    EXPECT_EQ(device.WriteTimesMs(), (std::vector<uint64_t>{0, c.closedAtMs}));
    for (const auto& read : device.Reads()) {
      EXPECT_EQ(read.count, 1u);
      EXPECT_EQ(read.timeouts.totalMs, 1000u) << "one-second tries";
    }
  }
}

// The bare opening and closing bytes for each mode, form selector and entry count.
TEST(ReadPlainPin, CommandBytes) {
  struct Case {
    Entry entry;
    std::string open;
    std::string close;
  };
  const std::string escI = "\x1b" "I", escE = "\x1b" "E", escR = "\x1b" "R";
  const std::vector<Case> cases = {
      {{0, 0, 1}, "\x82", "\x83"},  {{0, 0, 0}, "\x82", "\x83"},  {{0, 0, 3}, "\x82", "\x83"},
      {{0, 0, -1}, "\x82", "\x83"}, {{0, 0, 2}, "\x81", "\x83"},  {{0, 1, 1}, escI, escR},
      {{0, 1, 0}, escI, escR},      {{0, 1, 3}, escI, escR},      {{0, 1, 2}, escE, escR},
      {{0, 2, 2}, "\x81", "\x83"},  {{0, -1, 1}, "\x82", "\x83"}, {{2, 0, 1}, "\x86", "\x87"},
      {{2, 0, 0}, "\x86", "\x87"},  {{2, 0, 3}, "\x86", "\x87"},  {{2, 0, 2}, "\x85", "\x87"},
      {{2, 1, 1}, escI, escR},      {{2, 1, 2}, escE, escR},      {{2, 7, 2}, "\x85", "\x87"},
      {{2, -1, 1}, "\x86", "\x87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("iEncryptType " + std::to_string(c.entry.encryptType) + ", iBp_K_1200 " +
                 std::to_string(c.entry.commandForm) + ", iPadTimes " + std::to_string(c.entry.padTimes));
    ScriptedSerialDevice device;
    device.AnswerWrite(0, B("1\r"));
    PinArea area;
    EXPECT_EQ(ReadPin(device, c.entry, area), 0);
    EXPECT_EQ(device.Writes(), (std::vector<Bytes>{B(c.open), B(c.close)}));
    EXPECT_EQ(device.OpenedName(), "COM3");
    EXPECT_EQ(device.OpenedBaud(), 2400);
  }
}

TEST(ReadPin, OtherEntryModesOpenNothingAndDeliverAnEmptyPin) {
  for (const int encryptType : {4, -1, 5, 32767, -32768}) {
    SCOPED_TRACE(encryptType);
    ScriptedSerialDevice device;
    PinArea area;
    EXPECT_EQ(ReadPin(device, {.encryptType = encryptType}, area), 0);
    EXPECT_EQ(device.OpenCount(), 0);
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_TRUE(area.AllZero());
  }
}

// A pad that sends key bytes without end is cut off after the bytes one reply may take, however
// quickly or slowly they come; the closing command still goes out.
TEST(ReadPlainPin, PadThatNeverStopsSendingFailsAtTheByteBound) {
  for (const std::string key : {"A", "1", ","}) {
    SCOPED_TRACE(key);
    ScriptedSerialDevice device;
    std::string endless;
    for (size_t i = 0; i < torvadex::kMostBytesPerReply + 100; ++i) endless += key;
    device.AnswerWrite(0, B(endless + "\r"), 0, 900);
    PinArea area;
    EXPECT_EQ(ReadPin(device, {}, area).Why(), Reason::kBadAnswer);
    EXPECT_EQ(device.Reads().size(), torvadex::kMostBytesPerReply);
    EXPECT_EQ(device.Writes(), (std::vector<Bytes>{B("\x82"), B("\x83")}));
    EXPECT_TRUE(area.AllZero());
  }
}

TEST(ReadPlainPin, PortThatCannotBeOpenedFailsAtOnce) {
  ScriptedSerialDevice device;
  device.RefuseOpen();
  PinArea area;
  EXPECT_EQ(ReadPin(device, {}, area).Why(), Reason::kNoPort);
  EXPECT_TRUE(device.Writes().empty());
  EXPECT_EQ(device.OpenCount(), 1);
  EXPECT_EQ(device.NowMs(), 0u) << "every try fails without waiting";
}

// A time-out of 0 or below allows no try at all: the entry fails at once rather than waiting.
TEST(ReadPlainPin, NoTriesWithoutATimeOut) {
  for (const int timeOut : {0, -3}) {
    ScriptedSerialDevice device;
    device.AnswerWrite(0, B("1\r"));
    PinArea area;
    EXPECT_EQ(ReadPin(device, {}, area, timeOut), -1);
    EXPECT_TRUE(device.Reads().empty());
    EXPECT_EQ(device.Writes().size(), 2u);
  }
}

}  // namespace
