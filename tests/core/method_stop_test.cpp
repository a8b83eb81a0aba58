// A call stopped by its caller, for every method that waits, against the scripted port in
// virtual time: the wait ends at the moment of the stop, the device gets the ending the method
// gives it when that wait runs out and nothing more, the port is let go, the call ends with
// iStatus 22 and iReason 5 and its results as they were, and the object's next call works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <future>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "serial/device_result.h"
#include "tests/support/device_answers.h"
#include "tests/support/held_serial_device.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/serial_device_proxy.h"

namespace torvadex::testing {
namespace {

using core::Method;
using core::MethodOutcome;
using core::Number;
using core::PadObject;
using core::Text;

// Longer than the latest stop in the table, 12000 ms, so a wait set by iTimeOut cannot run out
// before the stop reaches it.
constexpr int16_t kWaitSeconds = 20;  // iTimeOut: every wait the stop may fall into is long
// LastReason() is compared as a number, so the enum value is cast once here for the tests below.
constexpr int16_t kCancelled = static_cast<int16_t>(Reason::kCancelled);

// Results a stopped call must leave as they were.
const std::vector<std::pair<Text, std::string>> kEarlierResults = {
    {Text::cPwdData, "1234"}, {Text::cTrack2Data, "6222=2512"}, {Text::cTrack3Data, "996222=00"},
    {Text::cEncryPtedPin, "0123456789ABCDEF"}};

// Wraps a command in ESC and CR LF: Frame("V1") gives the five bytes 1B 56 31 0D 0A. Use it where
// the text up to the line end is known, and FrameStart where key text follows.
Bytes Frame(const std::string& text) { return B("\x1b" + text + "\r\n"); }
// The start of a frame whose keys are not compared (fresh session keys, configured keys).
Bytes FrameStart(const std::string& text) { return B("\x1b" + text); }

// One scripted reply, handed to AnswerWrite field by field. writeIndex counts the port's writes
// from zero, so it is also the position in StopCase::sent of the write being answered.
struct Answer {
  size_t writeIndex;
  Bytes bytes;
  uint64_t delayMs = 0;
  uint64_t gapMs = 0;
};

// One wait and the moment it is stopped. The answers carry the method up to that wait; the first
// write without a full answer is where the call hangs when stopAtMs comes.
struct StopCase {
  std::string name;
  Method method;
  std::vector<std::pair<Number, int16_t>> numbers;
  std::vector<std::pair<Text, std::string>> inputs;
  std::vector<Answer> answers;
  uint64_t stopAtMs;
  // Both the number of writes and their order must match; each entry may be shorter than the write
  // it stands for.
  std::vector<Bytes> sent;  // the start of every write, in order
  bool endsWithAWrite;      // the last of them is the ending, sent at the stop
};

// In "mode 1 while S waits", write 0 (R) is acknowledged and write 1 (S) is not, so the stop at
// 1500 ms falls into the wait for S, and C follows as the third and last write. When adding a
// case, keep the answers' indexes in step with the sent list. Literals such as "\x1b" "E" are
// split because a hex escape takes in all hex digits after it, and E, B and 0 are hex digits;
// "\x1bM" needs no split.
std::vector<StopCase> StopCases() {
  const Bytes ack = kPadAck;
  const std::string pinBlockKey = "0123456789ABCDEF";
  const std::string account = "43219876543210987";
  return {
      {"plain entry mode 0: the closing byte", Method::ReadwebPin, {}, {}, {{0, B("12"), 500, 500}}, 3000,
       {B("\x82"), B("\x83")}, true},
      {"plain entry mode 2, ESC form, second entry: ESC R", Method::ReadwebPin,
       {{Number::iEncryptType, 2}, {Number::iBp_K_1200, 1}, {Number::iPadTimes, 2}}, {}, {}, 2500,
       {B("\x1b" "E"), B("\x1b" "R")}, true},
      {"mode 1 while the customer types: C", Method::ReadwebPin, {{Number::iEncryptType, 1}}, {},
       {{0, ack}, {1, ack}, {2, ack}, {3, ack}}, 4000,
       {Frame("R"), FrameStart("S"), FrameStart("A"), FrameStart("N"), FrameStart("F"), Frame("C")}, true},
      {"mode 1 while S waits: no step after it, then C", Method::ReadwebPin, {{Number::iEncryptType, 1}}, {},
       {{0, ack}}, 1500, {Frame("R"), FrameStart("S"), Frame("C")}, true},
      {"mode 3 while M waits its 20 s: nothing after it", Method::ReadwebPin, {{Number::iEncryptType, 3}}, {},
       {{0, ack}, {1, ack}}, 9000, {Frame("R"), Frame("V1"), FrameStart("M")}, false},
      {"mode 3 while the customer types: no C", Method::ReadwebPin, {{Number::iEncryptType, 3}}, {},
       {{0, ack}, {1, ack}, {2, ack}, {3, ack}, {4, ack}, {5, ack}}, 6000,
       {Frame("R"), Frame("V1"), FrameStart("M"), FrameStart("S"), FrameStart("A"), FrameStart("N"), FrameStart("F")},
       false},
      {"card read while the card is awaited: the reset", Method::ReadWebMsr, {}, {}, {}, 3000,
       {B("\x1bM"), B("\x1b" "B]"), B("\x1b" "0")}, true},
      {"card read in the middle of the tracks: the reset", Method::ReadWebMsr, {}, {}, {{1, B(";1234"), 100, 10}}, 3000,
       {B("\x1bM"), B("\x1b" "B]"), B("\x1b" "0")}, true},
      {"card write while the card is awaited: the reset", Method::WriteWebMsr, {}, {{Text::cInput2Data, "6222=25"}},
       {}, 2500, {B("\x1bM"), B("\x1bt"), B("6222=25"), B("\x1d\x1b\\"), B("\x1bj"), B("\x1b" "0")}, true},
      {"master key, single DES, while the reset waits: no V2", Method::DownMKey, {},
       {{Text::cMkey, "0123456789ABCDEF"}}, {}, 2000, {Frame("R")}, false},
      {"master key, single DES, while M waits", Method::DownMKey, {}, {{Text::cMkey, "0123456789ABCDEF"}},
       {{0, ack}, {1, ack}}, 7000, {Frame("R"), Frame("V2"), FrameStart("M")}, false},
      {"master key, triple DES, while M waits its 20 s", Method::DownMKey, {{Number::iDesType, 2}},
       {{Text::cMkey, "0123456789ABCDEF0123456789ABCDEF"}}, {{0, ack}, {1, ack}}, 12000,
       {Frame("R"), Frame("V1"), FrameStart("M")}, false},
      {"PIN block while the customer types: C", Method::Ansi98webGetDesKey, {},
       {{Text::cWorkKey, pinBlockKey}, {Text::cAccount, account}}, {{0, ack}, {1, ack}, {2, ack}, {3, ack}}, 8000,
       {Frame("V2"), FrameStart("S"), FrameStart("A"), FrameStart("N"), FrameStart("I"), Frame("C")}, true},
      {"PIN block within V2's second: nothing after it", Method::Ansi98webGetDesKey, {},
       {{Text::cWorkKey, pinBlockKey}, {Text::cAccount, account}}, {}, 400, {Frame("V2")}, false},
      {"PIN block, triple DES, while V1 waits", Method::Ansi98webGetDesKey, {{Number::iDesType, 2}},
       {{Text::cWorkKey, pinBlockKey}, {Text::cAccount, account}}, {}, 5000, {Frame("V1")}, false},
      {"reset while R waits", Method::ResetPinPad, {}, {}, {}, 1500, {Frame("R")}, false},
  };
}

// gtest finds this by argument-dependent lookup and then prints a failing case by its name instead
// of dumping its bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Tells the two card methods from the rest, so that the follow-up call goes to the kind of device
// the stopped call was using.
bool OnCardReader(Method method) { return method == Method::ReadWebMsr || method == Method::WriteWebMsr; }

// Puts in list order, so a later value for the same text replaces an earlier one.
void PutAll(PadObject& object, const std::vector<std::pair<Text, std::string>>& texts) {
  for (const auto& [text, value] : texts) object.Put(text, value);
}

// Relies on the caller having put kEarlierResults and an iPwdDataLen of 4, the length of "1234",
// before the call under test.
void ExpectEarlierResults(const PadObject& object) {
  for (const auto& [text, value] : kEarlierResults) EXPECT_EQ(object.Get(text).View(), value) << core::NameOf(text);
  EXPECT_EQ(object.Get(Number::iPwdDataLen), 4);
}

// The object's next call, against a device that answers it.
void ExpectNextCallWorks(PadObject& object, ScriptedSerialDevice& port, Method stopped) {
  // The port goes on counting writes over all calls, so the next call's first write has the index
  // that equals the present count.
  const size_t next = port.Writes().size();
  const Method method = OnCardReader(stopped) ? Method::ReadWebMsr : Method::ResetPinPad;
  // A card read sends ESC M before the ESC B] that the card answers, so its answer belongs to the
  // second write: after three earlier writes, index 4. The reset is answered on its first write.
  port.AnswerWrite(next + (method == Method::ReadWebMsr ? 1 : 0), method == Method::ReadWebMsr ? kCardAnswer : kPadAck);
  // Called without a stop token; the stop already requested for the earlier call must leave no
  // trace in the object.
  EXPECT_EQ(object.Call(method), MethodOutcome::kExchanged);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
  EXPECT_EQ(object.LastReason(), 0);
}

// Holds no state: the test body builds a new port and object for each case.
class MethodStop : public ::testing::TestWithParam<StopCase> {};

// Sets up the object, scripts the port and the stop, makes the call, then checks the outcome, the
// writes with their times, the kept results, the consumed inputs and last the follow-up call. The
// follow-up must come last because it adds writes and changes the object's status and reason.
TEST_P(MethodStop, EndsTheWaitWithTheMethodsOwnEnding) {
  const StopCase& c = GetParam();
  ScriptedSerialDevice port;
  PadObject object(ProxyFactory(port), PublicTestKeyStore());
  object.Put(Number::iTimeOut, kWaitSeconds);
  object.Put(Number::iPwdDataLen, 4);
  // Put after the common values, so a case may override them.
  for (const auto& [number, value] : c.numbers) object.Put(number, value);
  PutAll(object, kEarlierResults);
  // The case's inputs go in after the earlier results, which are outputs the call must leave
  // alone.
  PutAll(object, c.inputs);
  for (const Answer& answer : c.answers) port.AnswerWrite(answer.writeIndex, answer.bytes, answer.delayMs, answer.gapMs);
  std::stop_source stop;
  // Has to be arranged before the call: the call runs on this thread, so the port itself requests
  // the stop when its clock reaches stopAtMs.
  port.RequestStopAt(c.stopAtMs, stop);

  EXPECT_EQ(object.Call(c.method, stop.get_token()), MethodOutcome::kExchanged);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_EQ(object.LastReason(), kCancelled);
  // An exact comparison is possible because the clock is the port's virtual one; a single further
  // wait would move it past the stop.
  EXPECT_EQ(port.NowMs(), c.stopAtMs) << "the call ended at the stop, waiting for nothing after it";
  EXPECT_FALSE(port.IsOpen());
  // Asserted rather than expected, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(port.Writes().size(), c.sent.size());
  for (size_t i = 0; i < c.sent.size(); ++i) {
    const Bytes& written = port.Writes()[i];
    // Cuts the write to the length of the expected start. The minimum keeps a write shorter than
    // that from being read past its end; it then simply compares unequal.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(std::min(written.size(), c.sent[i].size()))),
              c.sent[i])
        << "write " << i;
  }
  // For the plain entry stopped at 3000 ms the closing byte must carry the time 3000; a method
  // without an ending must have made its last write earlier.
  if (c.endsWithAWrite) {
    EXPECT_EQ(port.WriteTimesMs().back(), c.stopAtMs);
  } else {
    EXPECT_LT(port.WriteTimesMs().back(), c.stopAtMs) << "nothing was sent after the stop";
  }
  ExpectEarlierResults(object);
  for (const auto& [text, value] : c.inputs) EXPECT_TRUE(object.Get(text).Empty()) << "consumed: " << core::NameOf(text);
  ExpectNextCallWorks(object, port, c.method);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, MethodStop, ::testing::ValuesIn(StopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           // gtest accepts only letters, digits and underscores here, so "reset
                           // while R waits" becomes reset_while_R_waits. Names must still differ
                           // after this replacement.
                           std::string name;
                           // The cast matters because isalnum is undefined for a negative char.
                           for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Stopped before it began, a call of any method opens nothing and sends nothing, and still
// consumes its texts as every call does.
TEST(MethodStopBeforeItBegan, OpensNothing) {
  // Needs the Method values to run from 0 to kMethodCount - 1 without gaps.
  for (size_t i = 0; i < core::kMethodCount; ++i) {
    const auto method = static_cast<Method>(i);
    SCOPED_TRACE(core::NameOf(method));
    ScriptedSerialDevice port;
    PadObject object(ProxyFactory(port), PublicTestKeyStore());
    object.Put(Number::iPwdDataLen, 4);
    PutAll(object, kEarlierResults);
    // Both texts are put for each method, so the checks at the end show that a call clears its own
    // input and leaves the other's.
    object.Put(Text::cComData, "AT");
    object.Put(Text::cMkey, "0123456789ABCDEF");
    std::stop_source stop;
    stop.request_stop();
    // A stopped call still returns kExchanged, even with no port opened; the stop shows in iStatus
    // and in the reason.
    EXPECT_EQ(object.Call(method, stop.get_token()), MethodOutcome::kExchanged);
    EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
    EXPECT_EQ(object.LastReason(), kCancelled);
    EXPECT_EQ(port.OpenCount(), 0);
    ExpectEarlierResults(object);
    // cComData is emptied by SendComData alone and cMkey by DownMKey alone.
    EXPECT_EQ(object.Get(Text::cComData).Empty(), method == Method::SendComData);
    EXPECT_EQ(object.Get(Text::cMkey).Empty(), method == Method::DownMKey);
  }
}

// The host's cancel: another thread asks the source to stop while the call waits on its device.
TEST(MethodStopFromAnotherThread, EndsTheCallThatWaits) {
  HeldSerialDevice device;
  PadObject object(ProxyFactory(device), PublicTestKeyStore());
  object.Put(Number::iTimeOut, kWaitSeconds);
  std::stop_source stop;
  // The future is declared last and so destroyed first, and a future from std::async waits for its
  // task. The object, device and stop source that the lambda refers to therefore outlive the call
  // even if an assertion leaves the test early.
  auto call = std::async(std::launch::async, [&] { return object.Call(Method::ReadwebPin, stop.get_token()); });
  // Without this the stop could come before the port is opened, which is the case of the test
  // above and not a wait cut short.
  ASSERT_TRUE(device.WaitUntilReading());
  stop.request_stop();
  ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop did not end the wait";
  EXPECT_EQ(call.get(), MethodOutcome::kExchanged);
  EXPECT_EQ(object.LastReason(), kCancelled);
  // One open confirms that the call had reached the device before it was stopped.
  EXPECT_EQ(device.Opens(), 1);
}

}  // namespace
}  // namespace torvadex::testing
