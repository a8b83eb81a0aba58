// iReason under Wine: the control through its automation interface, each case of the table
// (reason_cases.h) staged against the simulator on COM11 or against the port with nothing behind
// it, and a success after a failure reads 0 again. (That a put of the read-only
// iReason is refused is shown with the dispatch tests.)
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "serial/device_result.h"
#include "tests/faults/reason_cases.h"
#include "tests/control/control_test_support.h"
#include "tests/support/held_key_store.h"
#include "tests/support/simulated_device.h"

namespace torvadex {
namespace {

using faults::ReasonCase;
using testing::ReadNumber;
using testing::SimulatedDevice;
using testing::Widen;
using testing::WriteText;

constexpr int kPort = 11;  // the fault matrix's PIN pad port: the two take turns
constexpr int kDeviceSeconds = 60;
constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Torvadex";

// The control's function for a method of the core.
using MethodCall = HRESULT (STDMETHODCALLTYPE Ivadex::*)();
MethodCall CallOf(core::Method method) {
  switch (method) {
    case core::Method::ReadwebPin: return &Ivadex::ReadwebPin;
    case core::Method::SelBpPort: return &Ivadex::SelBpPort;
    case core::Method::ReadWebMsr: return &Ivadex::ReadWebMsr;
    case core::Method::WriteWebMsr: return &Ivadex::WriteWebMsr;
    case core::Method::SendComData: return &Ivadex::SendComData;
    case core::Method::DownMKey: return &Ivadex::DownMKey;
    case core::Method::Ansi98webGetDesKey: return &Ivadex::Ansi98webGetDesKey;
    case core::Method::ResetPinPad: return &Ivadex::ResetPinPad;
  }
  return nullptr;
}

// The site lock's port list (and the trace file) in the 64-bit view of HKLM, for the controls
// made while it is in place; removed again when it goes.
class ScopedPolicy {
 public:
  ScopedPolicy(const std::wstring& ports, const std::wstring& traceFile) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring list = ports + L'\0';
    RegSetValueExW(key, L"AllowedComPorts", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                   static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"TraceFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(traceFile.c_str()),
                   static_cast<DWORD>((traceFile.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~ScopedPolicy() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, KEY_WOW64_64KEY, 0); }
  ScopedPolicy(const ScopedPolicy&) = delete;
  ScopedPolicy& operator=(const ScopedPolicy&) = delete;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class ReasonOnWine : public ::testing::TestWithParam<ReasonCase> {
 protected:
  static void Call(Ivadex* control, const ReasonCase& c) {
    ASSERT_EQ(control->put_iComPort(kPort), S_OK);
    ASSERT_EQ(control->put_iTimeOut(faults::kReasonTimeOut), S_OK);
    if (!c.comData.empty()) {
      ASSERT_EQ(control->put_iBaudRate(faults::kFastestBaud), S_OK);
      WriteText(control, &Ivadex::put_cComData, Widen(c.comData));
    }
    if (!c.workKey.empty()) {
      WriteText(control, &Ivadex::put_cWorkKey, Widen(c.workKey));
      WriteText(control, &Ivadex::put_cAccount, Widen(faults::kReasonAccount));
    }
    ASSERT_EQ((control->*CallOf(c.method))(), S_OK);
  }
  static short ReasonOf(Ivadex* control) { return ReadNumber(control, &Ivadex::get_iReason); }
};

TEST_P(ReasonOnWine, EachFaultHasItsReason) {
  const ReasonCase& c = GetParam();
  const std::filesystem::path trace = std::filesystem::temp_directory_path() / "torvadex-reason-trace.txt";
  std::filesystem::remove(trace);
  // The control reads the port list when it is made, and the trace setting at each call.
  std::optional<ScopedPolicy> policy;
  if (c.portRefused) policy.emplace(std::to_wstring(faults::kOnlyAllowedPort), trace.wstring());
  const testing::HeldKeyStore noKeys;
  const ComPtr<Ivadex> control = c.keysInstalled ? testing::NewControl() : testing::NewControl(noKeys);
  ASSERT_TRUE(control);
  EXPECT_EQ(ReasonOf(control.get()), 0) << "before any call";
  std::optional<SimulatedDevice> device;
  if (c.scenario) device.emplace(kPort, *c.scenario, SimulatedDevice::Options{.lingerMs = 300, .maxSeconds = c.deviceSeconds});
  Call(control.get(), c);
  policy.reset();
  EXPECT_EQ(ReasonOf(control.get()), static_cast<short>(c.reason));
  EXPECT_EQ(ReadNumber(control.get(), &Ivadex::get_iStatus), c.reason == Reason::kNone ? 0 : 22);
  if (c.reason == Reason::kInputRefused || c.reason == Reason::kNotPermitted || c.reason == Reason::kNoKey) {
    EXPECT_TRUE(device->Transcript().empty()) << "nothing was sent";
  }
  if (c.portRefused) {
    // The support trace names the rule that refused, and the program with its bitness.
    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find("ResetPinPad COM11 - failed"), std::string::npos) << text;
    EXPECT_NE(text.find(": not permitted (COM11 not in AllowedComPorts 5; "), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(sizeof(void*) * 8) + "-bit)"), std::string::npos) << text;
    std::filesystem::remove(trace);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReasonOnWine, ::testing::ValuesIn(faults::ReasonCases()),
                         [](const ::testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

TEST(ReasonOnWineAfterwards, ASuccessAfterAFailureReadsZero) {
  const ComPtr<Ivadex> control = testing::NewControl();
  ASSERT_EQ(control->put_iComPort(kPort), S_OK);
  ASSERT_EQ(control->put_iTimeOut(1), S_OK);
  ASSERT_EQ(control->ResetPinPad(), S_OK);  // no device yet
  EXPECT_EQ(ReadNumber(control.get(), &Ivadex::get_iReason), static_cast<short>(Reason::kNoPort));
  const SimulatedDevice device(kPort, "model pinpad", SimulatedDevice::Options{.lingerMs = 300, .maxSeconds = kDeviceSeconds});
  ASSERT_EQ(control->ResetPinPad(), S_OK);
  EXPECT_EQ(ReadNumber(control.get(), &Ivadex::get_iStatus), 0);
  EXPECT_EQ(ReadNumber(control.get(), &Ivadex::get_iReason), 0);
}

}  // namespace
}  // namespace torvadex
