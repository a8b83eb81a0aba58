// iReason natively: the core through the system's serial driver, each case of the table
// (reason_cases.h) staged against the simulator on a fresh pseudo-terminal, or against a port
// whose name leads nowhere; then a success after a failure reads 0 again.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "serial/serial_device.h"
#include "tests/faults/reason_cases.h"
#include "tests/faults/simulated_port.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scoped_environment.h"

namespace torvadex::faults {
namespace {

using core::Number;
using core::Text;

// Must agree with the variable that SimulatedPort maps, TORVADEX_COM10: with another number here
// the calls would miss the simulated device.
constexpr int kPortNumber = 10;  // kNativePort
constexpr char kNowhere[] = "/nonexistent/torvadex-no-port";

// Call always asks for port 10 and only 5 passes here, so a case with portRefused is turned down
// with "COM10 not in the port list".
core::Permission OnlyAllowedPort(int16_t comPort) {
  if (comPort == kOnlyAllowedPort) return true;
  return core::Permission::Refused("COM" + std::to_string(comPort) + " not in the port list");
}

// Puts every input before the method runs. The baud rate and the PIN inputs are put only for cases
// that carry them, so the others run with the object's own defaults.
void Call(core::PadObject& object, const ReasonCase& c) {
  object.Put(Number::iComPort, kPortNumber);
  object.Put(Number::iTimeOut, kReasonTimeOut);
  if (!c.comData.empty()) {
    object.Put(Number::iBaudRate, kFastestBaud);
    object.Put(Text::cComData, c.comData);
  }
  if (!c.workKey.empty()) {
    object.Put(Text::cWorkKey, c.workKey);
    object.Put(Text::cAccount, kReasonAccount);
  }
  object.Call(c.method);
}

class ReasonNative : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonNative, EachFaultHasItsReason) {
  const ReasonCase& c = GetParam();
  const testing::HeldKeyStore noKeys;
  core::PadObject object(MakeSystemSerialDevice, c.keysInstalled ? PublicTestKeyStore() : noKeys,
                         c.portRefused ? core::PortPolicy(OnlyAllowedPort) : core::PortPolicy());
  EXPECT_EQ(object.LastReason(), 0) << "before any call";
  // Both live outside the branches so that the one that is set lasts through the call and the
  // checks after it; inside a branch, the mapping or the device would be gone before the call.
  std::optional<testing::ScopedEnvironment> nowhere;
  std::optional<SimulatedPort> device;
  if (c.scenario) {
    device.emplace(*c.scenario, 300, c.deviceSeconds * 1000);
  } else {
    nowhere.emplace(kNativePortVariable, kNowhere);
  }
  Call(object, c);
  EXPECT_EQ(object.LastReason(), static_cast<core::ReasonValue>(c.reason)) << ReasonName(static_cast<Reason>(object.LastReason()));
  EXPECT_EQ(object.Get(Number::iStatus), c.reason == Reason::kNone ? core::kStatusOk : core::kStatusFailed);
  // Other failures, such as a silent pad, come after a command went out, so only these three
  // reasons promise an empty line. Stop ends the run before its transcript is read.
  if (device && (c.reason == Reason::kInputRefused || c.reason == Reason::kNotPermitted || c.reason == Reason::kNoKey)) {
    EXPECT_TRUE(device->Stop().transcript.Bytes(sim::LineEventKind::kReceived).empty()) << "nothing was sent";
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReasonNative, ::testing::ValuesIn(ReasonCases()),
                         [](const ::testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

TEST(ReasonNativeAfterwards, ASuccessAfterAFailureReadsZero) {
  core::PadObject object(MakeSystemSerialDevice, PublicTestKeyStore());
  object.Put(Number::iComPort, kPortNumber);
  object.Put(Number::iTimeOut, kReasonTimeOut);
  {
    const testing::ScopedEnvironment nowhere(kNativePortVariable, kNowhere);
    object.Call(core::Method::ResetPinPad);
  }
  EXPECT_EQ(object.LastReason(), static_cast<core::ReasonValue>(Reason::kNoPort));
  SimulatedPort device("model pinpad", 300);
  object.Call(core::Method::ResetPinPad);
  EXPECT_EQ(object.Get(Number::iStatus), core::kStatusOk);
  EXPECT_EQ(object.LastReason(), 0);
}

}  // namespace
}  // namespace torvadex::faults
