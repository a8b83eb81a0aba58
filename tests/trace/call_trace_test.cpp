// The support trace around the PIN pad's device classes, natively switched on by
// TORVADEX_TRACE, against the simulated pad: a line per call with its outcome, and none of the
// call's secrets in any form.
#include "trace/call_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/support/scoped_environment.h"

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
constexpr char kWorkKey[] = "3ED6D3FACA75FB65";  // the simulator's test working key under kMasterKey
constexpr char kAccount[] = "43219876543210987";

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  for (const char c : hex) nibbles += static_cast<char>('0' + (c <= '9' ? c - '0' : c - 'A' + 10));
  return nibbles;
}

class CallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvadex-call-trace-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    sim::RunnerOptions options;
    options.lingerMs = 500;
    options.maxRunMs = 60'000;
    runner_ = std::make_unique<sim::ScenarioRunner>(
        pair_, sim::ParseScenario(std::string("model pinpad typing=50 keygap=20 entry=") + kPlainPin + "[CR]"),
        options);
    runner_->Start();
  }
  void TearDown() override {
    runner_->Stop();
    runner_->Wait();
    fs::remove_all(dir_);
  }

  // One traced call through a device class of its own, as the method frame makes them.
  template <typename Operation>
  int Traced(const char* method, const Operation& operation, const char* port = kPort) {
    CallTrace trace(method, port);
    const std::unique_ptr<SerialDevice> device = trace.Watch(MakeSystemSerialDevice());
    int result = 0;
    {
      PinPadPort pad(*device);
      result = operation(pad);
    }
    trace.Finish(result);
    return result;
  }

  fs::path dir_;
  sim::PtyPair pair_;
  testing::ScopedEnvironment port_{"TORVADEX_COM5", pair_.SlavePath()};
  testing::ScopedEnvironment trace_{"TORVADEX_TRACE", (fs::temp_directory_path() /
                                                       ("torvadex-call-trace-" + std::to_string(getpid())) / "trace.txt")
                                                          .string()};
  std::unique_ptr<sim::ScenarioRunner> runner_;
};

TEST_F(CallTraceTest, EveryPadCallIsTracedWithoutItsSecrets) {
  std::array<char, PinPadPort::kPinTextBytes> pin{};
  std::array<char, PinPadPort::kPinBlockTextBytes> block{};
  EXPECT_EQ(Traced("ResetPinPad", [](PinPadPort& pad) { return pad.ResetPinPad(kPort, kBaud, kTimeOut); }), 1);
  EXPECT_EQ(Traced("ReadwebPin",
                   [&](PinPadPort& pad) { return pad.ReadPin(0, 0, 1, 8, PinPadPort::PinText(pin), kPort, kBaud, kTimeOut); }),
            0);
  EXPECT_STREQ(pin.data(), kPlainPin);
  EXPECT_EQ(Traced("DownMKey", [](PinPadPort& pad) { return pad.DownloadMasterKey(1, 1, kMasterKey, kPort, kBaud, kTimeOut); }),
            1);
  EXPECT_EQ(Traced("Ansi98webGetDesKey",
                   [&](PinPadPort& pad) {
                     return pad.GetEncryptedPinBlock(1, 1, 4, 1, 2, kWorkKey, kAccount, block, kPort, kBaud, kTimeOut);
                   }),
            0);
  EXPECT_EQ(Traced(
                "DownMKey", [](PinPadPort& pad) { return pad.DownloadMasterKey(1, 1, kMasterKey, "COM0", kBaud, kTimeOut); },
                "COM0"),
            -1);

  const std::string trace = Read(dir_ / "trace.txt");
  const std::string stamp = "[0-9]+-[0-9]+-[0-9]+T[0-9:.]+Z ";
  for (const char* line : {"ResetPinPad COM5 9600 ok [0-9]+ ms\n", "ReadwebPin COM5 9600 ok [0-9]+ ms\n",
                           "DownMKey COM5 9600 ok [0-9]+ ms\n", "Ansi98webGetDesKey COM5 9600 ok [0-9]+ ms\n",
                           "DownMKey COM0 9600 failed [0-9]+ ms: no port\n"}) {
    EXPECT_THAT(trace, ContainsRegex(stamp + line));
  }
  EXPECT_THAT(trace, HasSubstr(" control load working key 2 under master 1 <16 key characters>\n"));
  const std::string account12 = std::string(kAccount).substr(4, 12);
  for (const std::string& secret : {std::string(kPlainPin), std::string(kMasterKey), std::string(kWorkKey),
                                   std::string(kAccount), account12, std::string(block.data())}) {
    ASSERT_FALSE(secret.empty());
    for (const std::string& form : {secret, Hex(secret), Nibbles(Hex(secret)), Nibbles(secret)}) {
      EXPECT_THAT(trace, Not(HasSubstr(form))) << "a secret of " << secret.size() << " characters";
    }
  }
}

TEST_F(CallTraceTest, OffItPassesTheDeviceOnAndWritesNothing) {
  const fs::path file;  // the setting's empty value
  CallTrace trace("ResetPinPad", kPort, file);
  std::unique_ptr<SerialDevice> device = MakeSystemSerialDevice();
  SerialDevice* const made = device.get();
  EXPECT_EQ(trace.Watch(std::move(device)).get(), made);
  trace.Finish(-1);
  EXPECT_FALSE(fs::exists(dir_ / "trace.txt"));
}

}  // namespace
}  // namespace torvadex
