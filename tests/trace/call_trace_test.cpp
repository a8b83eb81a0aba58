// The support trace around the device classes, natively switched on by TORVADEX_TRACE, against
// the simulated pad and reader and the scripted port: a line per call with its outcome, and none
// of the call's secrets in any form; and an object's refused calls.
#include "trace/call_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "core/pad_object.h"
#include "keys/key_ring.h"
#include "keys/public_test_keys.h"
#include "pinpad/pin_pad_port.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/serial_device_proxy.h"

namespace torvadex {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPort[] = "COM5";
constexpr int kBaud = 9600;
constexpr int kTimeOut = 3;
constexpr char kPlainPin[] = "86420975";
constexpr char kMasterKey[] = "0123456789ABCDEF";
constexpr char kWorkKey[] = "3EECDD937F088EF5";  // the simulator's test working key under kMasterKey
constexpr char kAccount[] = "43219876543210987";
constexpr char kTrack2[] = "4000111122223333=2512101";
constexpr char kTrack3[] = "994000111122223333=0000000000000";
constexpr char kNewTrack2[] = "6200998877665544=2612101";
constexpr char kNewTrack3[] = "996200998877665544=1111111111111";
constexpr char kRawText[] = "RAWTEXT4711";
// Matches the text UtcNow writes, from the date to the Z, and the blank after it. The time part is
// loose on purpose: [0-9:.]+ takes the milliseconds as well.
const std::string kStamp = "[0-9]+-[0-9]+-[0-9]+T[0-9:.]+Z ";

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Upper-case digits, high nibble first: "8=" gives "383D". Nibbles relies on the upper case.
std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// Hexadecimal digits as the pad's nibble characters '0'..'?'.
std::string Nibbles(const std::string& hex) {
  std::string nibbles;
  // The sixteen values map onto the consecutive characters '0' to '?': '9' stays '9', 'A' becomes
  // '0' + 10, which is ':', and 'F' becomes '?'. Lower-case digits would land outside that range.
  for (const char c : hex) nibbles += static_cast<char>('0' + (c <= '9' ? c - '0' : c - 'A' + 10));
  return nibbles;
}

// The order of the members matters. dir_ comes before trace_ and pair_ before port_, because the
// later member takes its value from the earlier one, and runner_ stands last so that it is
// destroyed before the pair it was built on.
class CallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override {
    // Tests on a scripted port never call Start, so runner_ may be null here. Where it exists it
    // was told to stay until stopped, so Stop has to come before Wait.
    if (runner_) {
      runner_->Stop();
      runner_->Wait();
    }
    fs::remove_all(dir_);
  }

  void Start(const std::string& scenario) {
    runner_ = std::make_unique<sim::ScenarioRunner>(pair_, sim::ParseScenario(scenario),
                                                    sim::RunnerOptions{.lingerMs = sim::kStayUntilStopped});
    runner_->Start();
  }

  // One traced call through a device object of its own, as the method frame makes them, on the
  // system's serial device unless another is given.
  template <typename Device, typename Operation>
  DeviceResult Traced(const char* method, const Operation& operation, const char* port = kPort,
                      std::unique_ptr<SerialDevice> watched = MakeSystemSerialDevice()) {
    CallTrace trace(method, port);
    const std::unique_ptr<SerialDevice> device = trace.Watch(std::move(watched));
    DeviceResult result = DeviceResult::Failure(Reason::kInternal);
    {
      // The object lives in a scope of its own so that its destructor has run before Finish writes
      // the record. Traffic it caused while closing would still be among the items.
      Device object(*device);
      result = operation(object);
    }
    trace.Finish(result);
    return result;
  }

  std::string Trace() const { return Read(dir_ / "trace.txt"); }

  // Looks for each secret in four forms: as it is, as hexadecimal, as that hexadecimal in nibble
  // characters, and read as nibble characters itself. For kMasterKey the last form is
  // "0123456789:;<=>?", and the '=' of a track is searched for as "3D" and "3=".
  static void ExpectNone(const std::string& trace, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
      // An empty string is contained in every text, so a secret that was never filled in, such as
      // a PIN block that did not arrive, would fail below with a misleading message. This stops
      // with the real cause.
      ASSERT_FALSE(secret.empty());
      for (const std::string& form : {secret, Hex(secret), Nibbles(Hex(secret)), Nibbles(secret)}) {
        EXPECT_THAT(trace, Not(HasSubstr(form))) << "a secret of " << secret.size() << " characters";
      }
    }
  }

  // The process id keeps test processes that run at the same time out of each other's trace file.
  const fs::path dir_ = fs::temp_directory_path() / ("torvadex-call-trace-" + std::to_string(getpid()));

  sim::PtyPair pair_;
  testing::ScopedEnvironment port_{"TORVADEX_COM5", pair_.SlavePath()};
  testing::ScopedEnvironment trace_{"TORVADEX_TRACE", (dir_ / "trace.txt").string()};
  std::unique_ptr<sim::ScenarioRunner> runner_;
};

// The results differ by operation: reset and key download succeed with 1, PIN entry and the
// encrypted PIN block with 0. The calls share one simulated pad, so their order is part of the
// test.
TEST_F(CallTraceTest, EveryPadCallIsTracedWithoutItsSecrets) {
  Start(std::string("model pinpad typing=50 keygap=20 entry=") + kPlainPin + "[CR]");
  std::array<char, PinPadPort::kPinTextBytes> pin{};
  std::array<char, PinPadPort::kPinBlockTextBytes> block{};
  EXPECT_EQ(Traced<PinPadPort>("ResetPinPad", [](PinPadPort& pad) { return pad.ResetPinPad(kPort, kBaud, kTimeOut); }), 1);
  EXPECT_EQ(Traced<PinPadPort>("ReadwebPin",
                   [&](PinPadPort& pad) {
                     KeyRing keys(PublicTestKeyStore());
                     return pad.ReadPin(keys, 0, 0, 1, 8, PinPadPort::PinText(pin), kPort, kBaud, kTimeOut);
                   }),
            0);
  // Proves that the PIN did cross the line and reach the caller. Without this, its absence from
  // the trace would prove nothing.
  EXPECT_STREQ(pin.data(), kPlainPin);
  EXPECT_EQ(Traced<PinPadPort>("DownMKey",
                               [](PinPadPort& pad) {
                                 KeyRing keys(PublicTestKeyStore());
                                 return pad.DownloadMasterKey(keys, 1, 1, kMasterKey, kPort, kBaud, kTimeOut);
                               }),
            1);
  // Has to follow the master key download above, because kWorkKey is only valid under kMasterKey.
  // The working key it loads is the one looked for in the trace below.
  EXPECT_EQ(Traced<PinPadPort>("Ansi98webGetDesKey",
                   [&](PinPadPort& pad) {
                     return pad.GetEncryptedPinBlock(1, 1, 4, 1, 2, kWorkKey, kAccount, block, kPort, kBaud, kTimeOut);
                   }),
            0);
  // The failing case. Open is called and returns false, so the record knows the baud rate and the
  // expected line shows 9600. A dash would mean that the call never got as far as Open.
  EXPECT_EQ(Traced<PinPadPort>(
                "DownMKey",
                [](PinPadPort& pad) {
                  KeyRing keys(PublicTestKeyStore());
                  return pad.DownloadMasterKey(keys, 1, 1, kMasterKey, "COM0", kBaud, kTimeOut);
                },
                "COM0"),
            -1);

  const std::string trace = Trace();
  // Each entry is a regular expression searched for on its own, so this checks that the lines are
  // there, not their order. The duration is left open because it depends on the machine.
  for (const char* line : {"ResetPinPad COM5 9600 ok [0-9]+ ms\n", "ReadwebPin COM5 9600 ok [0-9]+ ms\n",
                           "DownMKey COM5 9600 ok [0-9]+ ms\n", "Ansi98webGetDesKey COM5 9600 ok [0-9]+ ms\n",
                           "DownMKey COM0 9600 failed [0-9]+ ms: no port\n"}) {
    EXPECT_THAT(trace, ContainsRegex(kStamp + line));
  }
  // Shows that the exchange was decoded and the key replaced by its length, 16 for kWorkKey. It
  // keeps the search for secrets below from passing on a trace that holds no exchange at all.
  EXPECT_THAT(trace, HasSubstr(" control load working key 2 under master 1 <16 key characters>\n"));
  // A PIN block is formed with twelve account digits, those before the last one, so that part is
  // searched for separately. Of the 17 digits, substr(4, 12) skips the first four and leaves out
  // the final 7, giving "987654321098".
  ExpectNone(trace, {kPlainPin, kMasterKey, kWorkKey, kAccount, std::string(kAccount).substr(4, 12), block.data()});
}

// Covers both directions: the first two tracks are data the reader sends, the new tracks and the
// raw text are data the caller sends. Either could leak through its own side of the watched
// device.
TEST_F(CallTraceTest, EveryReaderCallIsTracedWithoutItsSecrets) {
  Start(std::string("model cardreader swipe=50 track2=") + kTrack2 + " track3=" + kTrack3);
  std::array<char, kTrackAreaSize> track2{};
  std::array<char, kTrackAreaSize> track3{};
  EXPECT_EQ(Traced<CardReaderPort>("SelBpPort", [](CardReaderPort& reader) { return reader.SelectBpPort(1, kPort); }), 0);
  EXPECT_EQ(Traced<CardReaderPort>("ReadWebMsr",
                                   [&](CardReaderPort& reader) { return reader.ReadTracks(0, 0, track2, track3, kPort, kTimeOut); }),
            0);
  EXPECT_STREQ(track2.data(), kTrack2);
  EXPECT_EQ(Traced<CardReaderPort>(
                "WriteWebMsr", [](CardReaderPort& reader) { return reader.WriteTracks(0, kNewTrack2, kNewTrack3, kPort, kTimeOut); }),
            0);
  EXPECT_EQ(Traced<CardReaderPort>("SendComData", [](CardReaderPort& reader) { return reader.SendRaw(kRawText, kPort, kBaud); }),
            0);

  const std::string trace = Trace();
  // SelBpPort is given no baud rate by the test, so any number is accepted for it. There must
  // still be a number, which shows that the port was opened.
  for (const char* line : {"SelBpPort COM5 [0-9]+ ok [0-9]+ ms\n", "ReadWebMsr COM5 9600 ok [0-9]+ ms\n",
                           "WriteWebMsr COM5 9600 ok [0-9]+ ms\n", "SendComData COM5 9600 ok [0-9]+ ms\n"}) {
    EXPECT_THAT(trace, ContainsRegex(kStamp + line));
  }
  ExpectNone(trace, {kTrack2, kTrack3, kNewTrack2, kNewTrack3, kRawText});
}

// Plain entry is one line with its outcome, whatever the pad sends before, between and after the
// keys: no line per key, and no digit in any form (a reply frame's length field is two digits):
// every line is one of the few that carry no key. The call's line names how it failed: a
// customer who stopped typing entered nothing.
TEST_F(CallTraceTest, PlainEntryIsOneLineWithoutAKeyWhateverThePadSends) {
  // Each case gives the pad's bytes, the ending the trace must name and the pattern of the call's
  // own line. The string literals are split after an escape because a hexadecimal escape takes in
  // every hexadecimal digit that follows: "\x0212" would be one character, not STX, '1' and '2'.
  const struct {
    const char* what;
    std::string sent;
    const char* outcome;
    std::string call;
  } cases[] = {
      {"keys", "1234\r", "ended by the enter key", "ok [0-9]+ ms"},
      {"STX first", "\x02" "12\x03", "ended by the enter key", "ok [0-9]+ ms"},
      {"STX between", "12\x02" "34\r", "ended by the enter key", "ok [0-9]+ ms"},
      {"acknowledgement and ESC first", "\xaa\x1b" "12,34\r", "ended by the enter key", "ok [0-9]+ ms"},
      {"a frame around the keys", "\x02" "1" "8\x03\x02" "34\r", "ended by the enter key", "ok [0-9]+ ms"},
      {"cancelled", "\x02" "12O", "cancelled (abort)", "failed [0-9]+ ms: cancelled"},
      {"no enter", "\x02" "12", "ended without the enter key", "failed [0-9]+ ms: nothing entered"},
  };
  // Matched against whole lines, so a line of any other kind fails the test. Digits may appear in
  // the control lines, but a device line has just three fixed endings, with no room for a key.
  const std::regex allowed("(" + kStamp + "ReadwebPin COM5 9600 (ok|failed) [0-9]+ ms(: [a-z -]+)?|"
                           "  [0-9]+ control (open|close) PIN entry[a-zA-Z ,()0-9]*|"
                           "  [0-9]+ device PIN entry (ended by the enter key|cancelled \\(abort\\)|ended without the enter key))");
  for (const auto& c : cases) {
    // The trace is appended to, so without this a case would also see the lines of the cases
    // before it.
    fs::remove(dir_ / "trace.txt");
    testing::ScriptedSerialDevice port;
    // Everything the pad sends is queued as the answer to the first write, so the keys are already
    // waiting when the entry starts to read.
    port.AnswerWrite(0, testing::Bytes(c.sent.begin(), c.sent.end()));
    std::array<char, PinPadPort::kPinTextBytes> pin{};
    // The result is not checked here because two of the cases are meant to fail. The call's line
    // in the trace tells the outcome instead.
    Traced<PinPadPort>(
        "ReadwebPin",
        [&](PinPadPort& pad) {
          KeyRing keys(PublicTestKeyStore());
          return pad.ReadPin(keys, 0, 0, 1, 8, PinPadPort::PinText(pin), kPort, kBaud, 1);
        },
        kPort, testing::ProxyFactory(port)());
    const std::string trace = Trace();
    EXPECT_THAT(trace, HasSubstr(" device PIN entry " + std::string(c.outcome) + "\n")) << c.what << "\n" << trace;
    EXPECT_THAT(trace, ContainsRegex("ReadwebPin COM5 9600 " + c.call + "\n")) << c.what;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(std::regex_match(line, allowed)) << c.what << ": " << line;
    }
  }
}

// A session-key entry whose pad sends the cardholder's keys inside a frame: the length field
// those keys fill is shown only as disagreeing with the frame, never as the number they make
// (9 and 0 make 144, 3 and 4 make 52).
TEST_F(CallTraceTest, AReplyFramesLengthFieldIsNeverANumber) {
  // The number is the two keys taken as hexadecimal digits: "90" is 9 * 16 + 0 = 144, "12" is 1 *
  // 16 + 2 = 18 and "99" is 9 * 16 + 9 = 153.
  const struct {
    std::string keys;
    const char* number;  // what the two keys read as a length make
  } cases[] = {{"90", "144"}, {"34", "52"}, {"12", "18"}, {"99", "153"}};
  const std::regex deviceLine("  [0-9]+ device (acknowledge|reply frame <0 characters>, length field disagrees)");
  for (const auto& c : cases) {
    fs::remove(dir_ / "trace.txt");
    testing::ScriptedSerialDevice port;
    for (size_t frame = 0; frame < 4; ++frame) port.AnswerWrite(frame, {0xAA});  // R, S, A, N
    // The fifth write gets a frame with nothing between the length field and the closing 0x03. For
    // "90" the bytes are 02 39 30 03, so the frame holds 0 characters while its length field
    // claims 144. The casts are needed because braces don't allow narrowing from char.
    port.AnswerWrite(4, testing::Bytes{0x02, static_cast<uint8_t>(c.keys[0]), static_cast<uint8_t>(c.keys[1]), 0x03});
    std::array<char, PinPadPort::kPinTextBytes> pin{};
    Traced<PinPadPort>(
        "ReadwebPin",
        [&](PinPadPort& pad) {
          KeyRing keys(PublicTestKeyStore());
          return pad.ReadPin(keys, 1, 0, 1, 4, PinPadPort::PinText(pin), kPort, kBaud, 1);
        },
        kPort, testing::ProxyFactory(port)());
    const std::string trace = Trace();
    EXPECT_THAT(trace, HasSubstr(" device reply frame <0 characters>, length field disagrees\n")) << c.keys << "\n" << trace;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const size_t device = line.find(" device ");
      if (device == std::string::npos) continue;
      EXPECT_TRUE(std::regex_match(line, deviceLine)) << c.keys << ": " << line;
      // Searches only from " device " onwards. The milliseconds in front of it could happen to be
      // 144 or 52 and fail the test for no reason.
      EXPECT_THAT(line.substr(device), Not(HasSubstr(c.number))) << c.keys;
    }
  }
}

// The empty path is passed in explicitly and wins over the fixture's TORVADEX_TRACE, which still
// names a file. That file must therefore not appear.
TEST_F(CallTraceTest, OffItPassesTheDeviceOnAndWritesNothing) {
  const fs::path file;  // the setting's empty value
  CallTrace trace("ResetPinPad", kPort, file);
  std::unique_ptr<SerialDevice> device = MakeSystemSerialDevice();
  // Taken before the move, to show that Watch hands back the very same object and not a wrapper
  // around it.
  SerialDevice* const made = device.get();
  EXPECT_EQ(trace.Watch(std::move(device)).get(), made);
  trace.Finish(DeviceResult::Failure(Reason::kNoPort));
  EXPECT_FALSE(fs::exists(dir_ / "trace.txt"));
}

// A page refused without end: the refusals of one object are written once and then counted, and
// the record of a real call before them stays in the file.
constexpr int16_t kAllowedPort = 1;
constexpr int16_t kRefusedPort = 2;

// Goes on one character after each hit, so overlapping hits count too. The texts searched for here
// can't overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(RefusedCalls, AreWrittenOnceThenCountedAndEraseNothing) {
  constexpr int kRefusals = 30000;
  const fs::path dir = fs::temp_directory_path() / ("torvadex-refused-calls-" + std::to_string(getpid()));
  // A folder left by an earlier process with the same id would add its lines to the counts below,
  // since the trace appends.
  fs::remove_all(dir);
  const fs::path file = dir / "trace.txt";
  const testing::ScopedEnvironment trace("TORVADEX_TRACE", file.string());
  testing::ScriptedSerialDevice port;
  {
    // The callback is the rule that refuses: port 1 passes and port 2 does not. The refusals are
    // counted for this one object, which is why all calls go through it.
    core::PadObject object(testing::ProxyFactory(port), PublicTestKeyStore(), [](int16_t comPort) { return comPort == kAllowedPort; });
    port.AnswerWrite(0, {0xAA});
    object.Put(core::Number::iComPort, kAllowedPort);
    ASSERT_EQ(object.Call(core::Method::ResetPinPad), core::MethodOutcome::kExchanged);
    object.Put(core::Number::iComPort, kRefusedPort);
    for (int i = 0; i < kRefusals; ++i) object.Call(core::Method::ReadWebMsr);
    // So far the file holds one reset and one refusal in full. With a line for each of the 30000
    // refusals it would be well over a megabyte. The size is checked before the next real call,
    // which writes the count.
    EXPECT_LT(fs::file_size(file), 1024u) << "every refusal was written";

    // The scripted port numbers its writes across calls, so the second reset is write 1.
    port.AnswerWrite(1, {0xAA});
    object.Put(core::Number::iComPort, kAllowedPort);
    object.Call(core::Method::ResetPinPad);
    object.Put(core::Number::iComPort, kRefusedPort);
    // These two come after a real call and are still only counted. The first refusal is written
    // once in the object's life, not once after each successful call.
    object.Call(core::Method::ReadWebMsr);
    object.Call(core::Method::ReadWebMsr);
  }  // the object goes: its last count is written
  // Read only after the scope above has closed, because the last count is written by a destructor.
  const std::string text = Read(file);
  EXPECT_THAT(text, ContainsRegex("Z ResetPinPad COM1 9600 ok [0-9]+ ms\n"));
  EXPECT_EQ(Count(text, "ReadWebMsr COM2 - failed 0 ms: not permitted ("), 1u) << text;
  // The first refusal was written in full, which leaves 29999 of the 30000. Their count must stand
  // directly above the line of the second reset, as both go out in one append.
  EXPECT_THAT(text, ContainsRegex("Z and 29999 more refused\n[^\n]*Z ResetPinPad COM1 9600 ok"));
  EXPECT_THAT(text, ContainsRegex("Z and 2 more refused\n$"));
  // No older file means that the refusals never pushed the trace over its limit, so the first
  // reset's record could not have been moved away.
  EXPECT_FALSE(fs::exists(dir / "trace.txt.old"));
  EXPECT_EQ(Count(text, "ResetPinPad COM1"), 2u);
  fs::remove_all(dir);
}

// A call whose key is not installed: the line names the key, and no exchange follows it.
TEST(MissingKey, TheCallsLineNamesTheKey) {
  const fs::path dir = fs::temp_directory_path() / ("torvadex-missing-key-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const testing::ScopedEnvironment trace("TORVADEX_TRACE", (dir / "trace.txt").string());
  testing::ScriptedSerialDevice port;
  const testing::HeldKeyStore noKeys;
  core::PadObject object(testing::ProxyFactory(port), noKeys);
  object.Put(core::Number::iComPort, 5);
  // Makes the PIN entry need a different key from the one DownMKey needs, so the two lines have to
  // name different keys.
  object.Put(core::Number::iEncryptType, 3);
  object.Call(core::Method::ReadwebPin);
  object.Put(core::Text::cMkey, "0123456789ABCDEF");
  object.Call(core::Method::DownMKey);
  EXPECT_EQ(object.LastReason(), static_cast<core::ReasonValue>(Reason::kNoKey));
  const std::string text = Read(dir / "trace.txt");
  // The second line must begin right after the first and end the text, so the pattern fails if an
  // exchange is listed under either call. The dash in place of a baud rate means Open was not
  // called.
  EXPECT_THAT(text, ContainsRegex("Z ReadwebPin COM5 - failed [0-9]+ ms: no key \\(DEFAULT_MASTER_KEY_DOUBLE is not installed\\)\n"
                                  "[^ ]+Z DownMKey COM5 - failed [0-9]+ ms: no key \\(DEFAULT_MASTER_KEY is not installed\\)\n$"));
  EXPECT_EQ(port.OpenCount(), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace torvadex
