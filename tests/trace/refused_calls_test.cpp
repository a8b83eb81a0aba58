// A page refused without end, against the trace: the refusals of one object are written once and
// then counted, and the record of a real call before them stays in the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/pad_object.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/serial_device_proxy.h"

namespace torvadex {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// The permission check handed to the object accepts this number alone; the refused port differs
// from it in nothing else.
constexpr int16_t kAllowedPort = 1;
constexpr int16_t kRefusedPort = 2;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Counts overlapping occurrences as well, since each search starts one character after the last
// hit.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(RefusedCalls, AreWrittenOnceThenCountedAndEraseNothing) {
  constexpr int kRefusals = 30000;
  // Named after the process so that runs side by side don't share a file. Leftovers under the same
  // name are removed first, as old lines would upset the counts below.
  const fs::path dir = fs::temp_directory_path() / ("torvadex-refused-calls-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "trace.txt";
  const testing::ScopedEnvironment trace("TORVADEX_TRACE", file.string());
  testing::ScriptedSerialDevice port;
  {
    core::PadObject object(testing::ProxyFactory(port), [](int16_t comPort) { return comPort == kAllowedPort; });
    port.AnswerWrite(0, {0xAA});
    object.Put(core::Number::iComPort, kAllowedPort);
    // The rest of the test needs this first exchange in the file, so a failure here ends it.
    ASSERT_EQ(object.Call(core::Method::ResetPinPad), core::MethodOutcome::kExchanged);
    object.Put(core::Number::iComPort, kRefusedPort);
    for (int i = 0; i < kRefusals; ++i) object.Call(core::Method::ReadWebMsr);
    // Shows that refusals are held back as they happen and not just tidied up when the object
    // ends.
    EXPECT_LT(fs::file_size(file), 1024u) << "every refusal was written";

    port.AnswerWrite(1, {0xAA});
    // The next permitted call brings out the pending count: 30000 refusals less the one written
    // leaves 29999, and the count starts again from zero.
    object.Put(core::Number::iComPort, kAllowedPort);
    object.Call(core::Method::ResetPinPad);
    object.Put(core::Number::iComPort, kRefusedPort);
    object.Call(core::Method::ReadWebMsr);
    object.Call(core::Method::ReadWebMsr);
  }  // the object goes: its last count is written
  const std::string text = Read(file);
  EXPECT_THAT(text, ContainsRegex("Z ResetPinPad COM1 9600 ok [0-9]+ ms\n"));
  EXPECT_EQ(Count(text, "ReadWebMsr COM2 - failed 0 ms: not permitted\n"), 1u) << text;
  EXPECT_THAT(text, ContainsRegex("Z and 29999 more refused\n[^\n]*Z ResetPinPad COM1 9600 ok"));
  // The $ ties this count to the end of the file: it is written when the object is destroyed,
  // after all its calls.
  EXPECT_THAT(text, ContainsRegex("Z and 2 more refused\n$"));
  EXPECT_FALSE(fs::exists(dir / "trace.txt.old"));
  // Both real calls are still there, the one before the refusals and the one after them.
  EXPECT_EQ(Count(text, "ResetPinPad COM1"), 2u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace torvadex
