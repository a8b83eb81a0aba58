#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/control/control_test_support.h"
#include "tests/support/device_answers.h"
#include "trace/refreshed_setting.h"

// The support trace switched on and off by its policy value while one control lives, as support
// does on a running counter: the calls made a refresh interval later follow the change, with no
// new object and no restart of the host.
namespace torvadex::testing {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Torvadex";
constexpr wchar_t kTraceFile[] = L"TraceFile";
// The value reaches every control of the prefix, other test programs' too: only the calls on
// this port, which no other test uses, are this test's.
constexpr short kComPort = 23417;
// Just over the refresh interval: the next call then reads the setting again.
constexpr auto kSettled = RefreshedSetting::kRefreshInterval + std::chrono::milliseconds(100);

void SetTraceFile(const std::wstring& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const auto size = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(RegSetValueExW(key, kTraceFile, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void RemoveTraceFile() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, kTraceFile);
  RegCloseKey(key);
}

void Settle() { Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(kSettled).count())); }

class TraceSwitchTest : public ScriptedControlTest {
 protected:
  void SetUp() override {
    RemoveTraceFile();
    Settle();  // what an earlier test of this process switched is read again
    ScriptedControlTest::SetUp();
    ASSERT_EQ(control_->put_iComPort(kComPort), S_OK);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    RemoveTraceFile();
    ScriptedControlTest::TearDown();
    std::error_code ignored;  // another program may be appending still
    fs::remove_all(dir_, ignored);
  }

  void Reset() {
    port_.AnswerWrite(port_.Writes().size(), kPadAck);
    ASSERT_EQ(control_->ResetPinPad(), S_OK);
    ASSERT_EQ(ReadNumber(control_.get(), &Ivadex::get_iStatus), core::kStatusOk);
  }
  int TracedCalls() const {
    std::ifstream file(trace_);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string lines = text.str();
    const std::regex call("(^|\n)[0-9-]+T[0-9:.]+Z ResetPinPad COM" + std::to_string(kComPort) + " [0-9]+ ok ");
    return static_cast<int>(std::distance(std::sregex_iterator(lines.begin(), lines.end(), call), std::sregex_iterator()));
  }

  const fs::path dir_ = fs::temp_directory_path() / ("torvadex-trace-switch-" + std::to_string(GetCurrentProcessId()));
  const fs::path trace_ = dir_ / "trace.txt";
};

TEST_F(TraceSwitchTest, SwitchedOnAndOffWhileTheObjectLives) {
  Reset();
  EXPECT_EQ(TracedCalls(), 0) << "traced while off";

  SetTraceFile(trace_.wstring());
  Settle();
  Reset();
  EXPECT_EQ(TracedCalls(), 1) << "switched on, the next call is not traced";
  Reset();
  EXPECT_EQ(TracedCalls(), 2);

  RemoveTraceFile();
  Settle();
  Reset();
  EXPECT_EQ(TracedCalls(), 2) << "switched off, the next call is still traced";
}

}  // namespace
}  // namespace torvadex::testing
