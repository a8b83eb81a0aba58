/*
 * Checks the object's stored properties, the filter on port numbers and the behaviour of
 * properties while a call is running. Values go in and out through Put and Get, and a Call reads
 * them, asks the filter, obtains a device from the factory and writes iStatus back. A call that
 * fails before any exchange still sets iStatus and consumes its input texts. Scripted and held
 * devices stand in for the serial port, so the tests can count opens and stop a call in the middle
 * of a read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "tests/support/serial_device_proxy.h"
#include "tests/support/held_serial_device.h"
#include "tests/support/scripted_serial_device.h"

// The portable object's property store, its port policy and its lock.
namespace torvadex::testing {
namespace {

using core::MethodOutcome;
using core::Number;
using core::PadObject;
using core::Text;

// The object is const, so nothing can be put before the values are read.
TEST(PadObject, StartsWithTheInitialValuesAndEmptyTexts) {
  ScriptedSerialDevice port;
  const PadObject object(ProxyFactory(port), PublicTestKeyStore());
  const struct {
    Number number;
    int16_t initial;
  } numbers[] = {{Number::iBaudRate, 9600}, {Number::iBpPort, 1},      {Number::iEncryptType, 0},
                 {Number::iPwdDataLen, 0},  {Number::iPadTimes, 1},    {Number::iComPort, 1},
                 {Number::iTracknum, 0},    {Number::iIbmCharacter, 0}, {Number::iStatus, 0},
                 {Number::iDesPinLength, 6}, {Number::iBp_K_1200, 0},  {Number::iTimeOut, 5},
                 {Number::iDesType, 1},     {Number::iMkeyId, 0},      {Number::iWkeyId, 0}};
  // The name is added to the message because the loop would otherwise not show which member
  // differs.
  for (const auto& n : numbers) EXPECT_EQ(object.Get(n.number), n.initial) << core::NameOf(n.number);
  for (size_t i = 0; i < core::kTextCount; ++i) EXPECT_TRUE(object.Get(static_cast<Text>(i)).Empty());
}

// Lookup is case-sensitive and kept apart by kind: "ibaudrate" finds nothing, and iBaudRate, a
// number, is not found among the texts.
TEST(PadObject, NamesFindTheirMembersExactly) {
  EXPECT_EQ(core::FindNumber("iBp_K_1200"), Number::iBp_K_1200);
  EXPECT_EQ(core::FindText("cEncryPtedPin"), Text::cEncryPtedPin);
  EXPECT_EQ(core::FindMethod("Ansi98webGetDesKey"), core::Method::Ansi98webGetDesKey);
  EXPECT_FALSE(core::FindNumber("ibaudrate"));
  EXPECT_FALSE(core::FindText("iBaudRate"));
  EXPECT_FALSE(core::FindMethod("toString"));
  // Holds the name tables to the enums' order: entry i must be the name of the member with value
  // i, so reordering one without the other fails here.
  for (size_t i = 0; i < core::kNumberCount; ++i) EXPECT_EQ(core::FindNumber(core::Numbers()[i].name), static_cast<Number>(i));
  for (size_t i = 0; i < core::kTextCount; ++i) EXPECT_EQ(core::FindText(core::TextNames()[i]), static_cast<Text>(i));
}

// The three values are the ends of int16_t and zero, none of which a baud rate check would let
// through.
TEST(PadObject, PutsStoreWithoutRangeChecksAndTextsEndAtAZeroByte) {
  ScriptedSerialDevice port;
  PadObject object(ProxyFactory(port), PublicTestKeyStore());
  for (const int16_t value : {int16_t{-32768}, int16_t{0}, int16_t{32767}}) {
    object.Put(Number::iBaudRate, value);
    EXPECT_EQ(object.Get(Number::iBaudRate), value);
  }
  object.Put(Text::cComData, "first");
  // The length 5 is given so that the zero byte and "CD" reach Put; a bare literal would already
  // end at "AB".
  object.Put(Text::cComData, std::string("AB\0CD", 5));
  EXPECT_EQ(object.Get(Text::cComData).View(), "AB");
  // 1 << 20 is 1,048,576 characters, to show that a long text is kept whole.
  const std::string large(1 << 20, 'x');
  object.Put(Text::cComData, large);
  EXPECT_EQ(object.Get(Text::cComData).View(), large);
}

// A port outside the policy: nothing opened, iStatus 22, results kept, consumed texts gone.
TEST(PadObject, RefusedPortOpensNothing) {
  ScriptedSerialDevice port;
  // The filter receives iComPort and lets only port 2 through.
  PadObject object(ProxyFactory(port), PublicTestKeyStore(), [](int16_t comPort) { return comPort == 2; });
  object.Put(Text::cEncryPtedPin, "0123456789ABCDEF");
  object.Put(Text::cWorkKey, "0123456789ABCDEF");
  object.Put(Text::cAccount, "43219876543210987");
  object.Put(Number::iComPort, 3);
  EXPECT_EQ(object.Call(core::Method::Ansi98webGetDesKey), MethodOutcome::kPortRefused);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_EQ(object.Get(Text::cEncryPtedPin).View(), "0123456789ABCDEF");
  EXPECT_TRUE(object.Get(Text::cWorkKey).Empty());
  EXPECT_TRUE(object.Get(Text::cAccount).Empty());
  object.Put(Number::iEncryptType, 9);  // would open nothing anyway, but is still refused
  EXPECT_EQ(object.Call(core::Method::ReadwebPin), MethodOutcome::kPortRefused);
  EXPECT_EQ(port.OpenCount(), 0);

  // The same object must work again once its port is allowed. The answer goes to write 0 because
  // the refused calls wrote nothing.
  object.Put(Number::iComPort, 2);
  port.AnswerWrite(0, {0xAA});
  EXPECT_EQ(object.Call(core::Method::ResetPinPad), MethodOutcome::kExchanged);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
  EXPECT_EQ(port.OpenedName(), "COM2");
}

TEST(PadObject, NoDeviceObjectFailsTheCallWithNothingExchanged) {
  // The factory's exception must not leave Call; it comes back as kNotPrepared with iStatus
  // failed, and the text is consumed all the same.
  PadObject object([]() -> std::unique_ptr<SerialDevice> { throw std::bad_alloc(); }, PublicTestKeyStore());
  object.Put(Text::cComData, "x");
  EXPECT_EQ(object.Call(core::Method::SendComData), MethodOutcome::kNotPrepared);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  EXPECT_TRUE(object.Get(Text::cComData).Empty());
}

// While a method waits on its device, gets and puts from another thread answer at once, and the
// method ran on the inputs it had when it began.
TEST(PadObject, PropertiesAnswerWhileAMethodWaits) {
  HeldSerialDevice device;
  PadObject object(ProxyFactory(device), PublicTestKeyStore());
  object.Put(Text::cTrack2Data, "old");
  auto call = std::async(std::launch::async, [&] { return object.Call(core::Method::ReadWebMsr); });
  // The gets and puts below prove something only once the call is inside its read.
  ASSERT_TRUE(device.WaitUntilReading());
  // The earlier track is still readable, so a call does not clear its results when it begins.
  EXPECT_EQ(object.Get(Text::cTrack2Data).View(), "old");
  // Visible at once, then replaced when the call ends and writes its own iStatus.
  object.Put(Number::iStatus, 7);
  object.Put(Text::cComData, "typed meanwhile");
  EXPECT_EQ(object.Get(Number::iStatus), 7);
  device.Release();
  ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(call.get(), MethodOutcome::kExchanged);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusFailed);
  // A card read does not consume cComData, so a text put during the call must survive its end.
  EXPECT_EQ(object.Get(Text::cComData).View(), "typed meanwhile");
}

}  // namespace
}  // namespace torvadex::testing
