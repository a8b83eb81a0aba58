// PIN entry through the system serial driver, with the simulated pad on a pseudo-terminal: plain
// entries typed key by key, and both session-key modes, in which the pad decrypts the loaded
// session key with its own DES and encrypts the typed PIN under it. The control must return
// exactly what the pad's cardholder typed, and the session key must never cross the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/known_random.h"
#include "tests/pinpad/pad_over_pty.h"
#include "tests/pinpad/pad_test_support.h"

namespace {

using torvadex::KeyRing;
using torvadex::PinPadPort;
using torvadex::sim::LineEventKind;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::CodesOf;
using torvadex::testing::Hex;
using torvadex::testing::HexText;
using torvadex::testing::Join;
using torvadex::testing::KnownRandom;
using torvadex::testing::Nib;
using torvadex::testing::PadOverPty;

constexpr int kTimeOut = 3;

std::string PinOf(const std::array<char, PinPadPort::kPinTextBytes>& area) { return std::string(area.data()); }

bool Holds(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class PlainEntryOverPty : public PadOverPty {};

// One run serves several entries: each plain entry gets the next key sequence of the scenario.
TEST_F(PlainEntryOverPty, PlainEntriesTypedKeyByKey) {
  Start("model pinpad keygap=30 entry=12,3456[CR] entry=9O entry=[400]13579[ETX]");
  const Bytes escI = B("\x1b" "I"), escE = B("\x1b" "E"), escR = B("\x1b" "R");
  struct Entry {
    int encryptType;
    int commandForm;
    int padTimes;
    int result;
    std::string pin;
    Bytes open;
    Bytes close;
  };
  const std::vector<Entry> entries = {
      {0, 0, 1, 0, "3456", B("\x82"), B("\x83")},
      {2, 1, 2, -1, "", escE, escR},
      {2, 0, 2, 0, "13579", B("\x85"), B("\x87")},
      {0, 1, 1, 0, "13579", escI, escR},  // the last sequence again
  };
  Bytes expected;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.encryptType * 100 + e.commandForm * 10 + e.padTimes);
    std::array<char, PinPadPort::kPinTextBytes> area{};
    KeyRing keys = Keys();
    EXPECT_EQ(port_.ReadPin(keys, e.encryptType, e.commandForm, e.padTimes, 6, area, kPortName, 9600, kTimeOut), e.result);
    EXPECT_EQ(PinOf(area), e.pin);
    expected = Join({expected, e.open, e.close});
    Settle();
  }
  EXPECT_EQ(Received(), expected);
}

TEST_F(PlainEntryOverPty, PlainEntryOfAPadThatStopsHalfWay) {
  Start("model pinpad keygap=30 entry=12", 2000);
  std::array<char, PinPadPort::kPinTextBytes> area{};
  KeyRing keys = Keys();
  EXPECT_EQ(port_.ReadPin(keys, 0, 0, 1, 6, area, kPortName, 9600, 1), -1);
  EXPECT_EQ(PinOf(area), "");
  EXPECT_EQ(Received(), B("\x82\x83"));
}

struct SessionCase {
  const char* name;
  int encryptType;
  int pinLength;
  std::string pin;
  Bytes sessionKey;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class SessionEntryOverPty : public PadOverPty, public ::testing::WithParamInterface<SessionCase> {};

// Two calls in a row: the first under a key the test knows, the second under the system's own.
TEST_P(SessionEntryOverPty, ReturnsThePinTypedAndNeverSendsTheKey) {
  const SessionCase& c = GetParam();
  Start("model pinpad typing=50 pin=" + c.pin);
  KnownRandom known(c.sessionKey);
  PinPadPort knownKeyPort(*device_, {}, known);
  std::array<char, PinPadPort::kPinTextBytes> first{};
  KeyRing firstKeys = Keys();
  ASSERT_EQ(knownKeyPort.ReadPin(firstKeys, c.encryptType, 0, 1, c.pinLength, first, kPortName, 9600, kTimeOut), 0);
  EXPECT_EQ(PinOf(first), c.pin);
  std::array<char, PinPadPort::kPinTextBytes> second{};
  KeyRing secondKeys = Keys();
  ASSERT_EQ(port_.ReadPin(secondKeys, c.encryptType, 0, 1, c.pinLength, second, kPortName, 9600, kTimeOut), 0);
  EXPECT_EQ(PinOf(second), c.pin);

  const auto transcript = Transcript();
  const Bytes received = transcript.Bytes(LineEventKind::kReceived);
  const Bytes line = Join({received, transcript.Bytes(LineEventKind::kSent)});
  for (size_t part = 0; part < c.sessionKey.size(); part += 8) {
    const Bytes key(c.sessionKey.begin() + static_cast<long>(part), c.sessionKey.begin() + static_cast<long>(part + 8));
    EXPECT_FALSE(Holds(line, key)) << "raw key bytes";
    EXPECT_FALSE(Holds(line, CodesOf(Nib(key)))) << "key in nibble characters";
    EXPECT_FALSE(Holds(line, CodesOf(HexText(key)))) << "key in hexadecimal";
  }
  // The two session keys the pad was given differ: find each "S" frame.
  std::vector<Bytes> keyFrames;
  const Bytes keyFrameStart = {0x1B, 'S'};
  for (auto at = received.begin();
       (at = std::search(at, received.end(), keyFrameStart.begin(), keyFrameStart.end())) != received.end(); ++at) {
    keyFrames.emplace_back(at, std::find(at, received.end(), '\r'));
  }
  ASSERT_EQ(keyFrames.size(), 2u);
  EXPECT_NE(keyFrames[0], keyFrames[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SessionEntryOverPty,
    ::testing::Values(SessionCase{"SingleDes", 1, 5, "86420", Hex("0F1E2D3C4B5A6978")},
                      SessionCase{"SingleDesEightDigits", 1, 0, "31415926", Hex("FEDCBA9876543210")},
                      SessionCase{"TripleDes", 3, 4, "2718", Hex("0F1E2D3C4B5A6978 8796A5B4C3D2E1F0 1122334455667788")},
                      SessionCase{"TripleDesNoLength", 3, 0, "161803", Hex("A1B2C3D4E5F60718 293A4B5C6D7E8F90 0A1B2C3D4E5F6071")}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
