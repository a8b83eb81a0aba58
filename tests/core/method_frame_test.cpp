#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "tests/support/device_answers.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/serial_device_proxy.h"

// What every method shares, seen through the methods that show it best: when the property lock
// is held, which port the policy is asked about, and what happens to texts the front end's codec
// can't convert.
namespace torvadex::testing {
namespace {

using core::Method;
using core::MethodOutcome;
using core::Number;
using core::PadObject;
using core::Text;

// Whether another thread gets an answer from the object within a bound: a held property lock
// would keep it waiting.
bool AnswersOtherThreads(const PadObject& object) {
  auto get = std::async(std::launch::async, [&object] { return object.Get(Number::iStatus); });
  return get.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// The policy is asked once, without the lock, about the port the call began with: a put while
// it decides moves the call nowhere else.
TEST(MethodFrame, PolicyIsAskedWithoutTheLockForThePortTheCallBeganWith) {
  ScriptedSerialDevice port;
  std::vector<int16_t> asked;
  bool answered = false;
  PadObject* self = nullptr;
  PadObject object(ProxyFactory(port), PublicTestKeyStore(), [&](int16_t comPort) {
    asked.push_back(comPort);
    answered = AnswersOtherThreads(*self);
    self->Put(Number::iComPort, 9);
    return true;
  });
  self = &object;
  object.Put(Number::iComPort, 7);
  port.AnswerWrite(0, {0xAA});
  EXPECT_EQ(object.Call(Method::ResetPinPad), MethodOutcome::kExchanged);
  EXPECT_EQ(asked, std::vector<int16_t>{7});
  EXPECT_TRUE(answered);
  EXPECT_EQ(port.OpenedName(), "COM7");
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
}

// A refused call exchanges nothing and leaves the results, but its consumed texts are gone.
TEST(MethodFrame, RefusedCallKeepsResultsAndConsumesItsTexts) {
  ScriptedSerialDevice port;
  PadObject object(ProxyFactory(port), PublicTestKeyStore(), [](int16_t) { return false; });
  object.Put(Text::cWorkKey, "0123456789ABCDEF");
  object.Put(Text::cAccount, "43219876543210987");
  object.Put(Text::cEncryPtedPin, "earlier block");
  EXPECT_EQ(object.Call(Method::Ansi98webGetDesKey), MethodOutcome::kPortRefused);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_EQ(object.Get(Text::cEncryPtedPin).View(), "earlier block");
  EXPECT_TRUE(object.Get(Text::cWorkKey).Empty());
  EXPECT_TRUE(object.Get(Text::cAccount).Empty());
  EXPECT_EQ(port.OpenCount(), 0);
}

// Upper case on the way to the device and brackets on the way back, so each direction shows.
bool Shout(std::string_view text, SecretText& device) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  device.Assign(upper);
  return true;
}
bool Bracket(std::string_view device, SecretText& text) {
  std::string bracketed(device.size() + 2, ']');  // sized at once: GCC 12 misreads a concatenation at -O3
  bracketed[0] = '[';
  device.copy(bracketed.data() + 1, device.size());
  text.Assign(bracketed);
  return true;
}

TEST(MethodFrame, TextsPassThroughTheCodecBothWays) {
  ScriptedSerialDevice port;
  PadObject object(ProxyFactory(port), PublicTestKeyStore(), {}, {.toDevice = Shout, .fromDevice = Bracket});
  object.Put(Text::cComData, "at+1");
  EXPECT_EQ(object.Call(Method::SendComData), MethodOutcome::kExchanged);
  EXPECT_EQ(port.Sent(), B("AT+1"));

  port.AnswerWrite(port.Writes().size() + 1, kCardAnswer);
  EXPECT_EQ(object.Call(Method::ReadWebMsr), MethodOutcome::kExchanged);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
  EXPECT_EQ(object.Get(Text::cTrack2Data).View(), "[1234]");
  EXPECT_EQ(object.Get(Text::cTrack3Data).View(), "[=59]");
}

// An input the codec can't convert: nothing is opened, the call fails, the text is still gone.
TEST(MethodFrame, InputTheCodecRefusesExchangesNothing) {
  ScriptedSerialDevice port;
  PadObject object(ProxyFactory(port), PublicTestKeyStore(), {},
                   {.toDevice = [](std::string_view text, SecretText&) { return text != "bad"; }});
  object.Put(Text::cInput2Data, "good");
  object.Put(Text::cInput3Data, "bad");
  EXPECT_EQ(object.Call(Method::WriteWebMsr), MethodOutcome::kNotPrepared);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_TRUE(object.Get(Text::cInput2Data).Empty());
  EXPECT_TRUE(object.Get(Text::cInput3Data).Empty());
  EXPECT_EQ(port.OpenCount(), 0);
}

// A result the codec can't deliver fails the method, and no result is replaced: the first
// track, which could be delivered, is not stored when the second one can't be.
TEST(MethodFrame, ResultThatCannotBeDeliveredReplacesNothing) {
  for (const char* refused : {"1234", "=59"}) {
    ScriptedSerialDevice port;
    PadObject object(ProxyFactory(port), PublicTestKeyStore(), {},
                     {.fromDevice = [refused](std::string_view device, SecretText& text) {
                       text.Assign(device);
                       return device != refused;
                     }});
    object.Put(Text::cTrack2Data, "old 2");
    object.Put(Text::cTrack3Data, "old 3");
    port.AnswerWrite(1, kCardAnswer);
    EXPECT_EQ(object.Call(Method::ReadWebMsr), MethodOutcome::kExchanged) << refused;
    EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed) << refused;
    EXPECT_EQ(object.Get(Text::cTrack2Data).View(), "old 2") << refused;
    EXPECT_EQ(object.Get(Text::cTrack3Data).View(), "old 3") << refused;
  }
}

}  // namespace
}  // namespace torvadex::testing
