#include "tests/support/simulated_device.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/unique_handles.h"

namespace torvadex::testing {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

constexpr int kPort = 9;
constexpr const char* kPortName = "\\\\.\\COM9";
constexpr DWORD kReadIntervalMs = 200;
constexpr DWORD kReadTotalMs = 3000;

// The Windows side of the line, opened and set up the way the component's driver does it. Under
// Wine a COM port whose link leads nowhere still opens, but it is no serial device: its comm
// state can't be read, and that is what makes it count as absent here.
UniqueFileHandle OpenPort() {
  UniqueFileHandle port(CreateFileA(kPortName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  if (!port || !GetCommState(port.get(), &dcb)) return UniqueFileHandle();
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutX = dcb.fInX = FALSE;
  SetCommState(port.get(), &dcb);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kReadIntervalMs;
  timeouts.ReadTotalTimeoutConstant = kReadTotalMs;
  SetCommTimeouts(port.get(), &timeouts);
  return port;
}

void Write(const UniqueFileHandle& port, const Bytes& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

Bytes Read(const UniqueFileHandle& port, size_t count) {
  Bytes bytes(count);
  DWORD got = 0;
  if (!ReadFile(port.get(), bytes.data(), static_cast<DWORD>(count), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

TEST(SimulatedDeviceTest, ExchangesBytesUnchangedAndReportsWhatItReceived) {
  // CR, LF, XON, XOFF and a zero byte would be lost or changed on a terminal that is not raw.
  SimulatedDevice device(kPort, "expect 31 32 33\nsend 0D 0A 11 13 00 FF; expect 7A");
  {
    const UniqueFileHandle port = OpenPort();
    ASSERT_TRUE(port);
    Write(port, {'1', '2', '3'});
    EXPECT_EQ(Read(port, 6), (Bytes{0x0D, 0x0A, 0x11, 0x13, 0x00, 0xFF}));
    Write(port, {'z'});
  }
  EXPECT_EQ(device.Transcript(), (Bytes{'1', '2', '3', 'z'}));
  EXPECT_EQ(device.Sent(), (Bytes{0x0D, 0x0A, 0x11, 0x13, 0x00, 0xFF}));
  EXPECT_TRUE(device.Succeeded()) << device.Reason();
  EXPECT_EQ(device.Reason(), "");
}

TEST(SimulatedDeviceTest, ReportsAnExpectationThatDidNotHold) {
  SimulatedDevice device(kPort, "expect 41 42");
  {
    const UniqueFileHandle port = OpenPort();
    ASSERT_TRUE(port);
    Write(port, {'A', 'C'});
  }
  EXPECT_FALSE(device.Succeeded());
  EXPECT_THAT(device.Reason(), HasSubstr("byte 2 of 2 was 43, expected 42"));
  EXPECT_EQ(device.Transcript(), (Bytes{'A', 'C'}));
}

TEST(SimulatedDeviceTest, DeviceModelAnswersOnThePort) {
  SimulatedDevice device(kPort, "model echo");
  {
    const UniqueFileHandle port = OpenPort();
    ASSERT_TRUE(port);
    Write(port, {0x1B, 0x25, 0x41});
    EXPECT_EQ(Read(port, 3), (Bytes{0x1B, 0x25, 0x41}));
  }
  EXPECT_EQ(device.Transcript(), (Bytes{0x1B, 0x25, 0x41}));
  EXPECT_TRUE(device.Succeeded()) << device.Reason();
}

TEST(SimulatedDeviceTest, ScenarioTextSurvivesTheCommandLine) {
  // Quotes, backslashes (also right before a quote and at the end) and a line break: any
  // quoting fault splits or changes the argument, and the simulator then refuses it.
  SimulatedDevice device(kPort, "# say \"hi\" \\\" \\\\\"; x\\ \n expect 41 # end \\");
  {
    const UniqueFileHandle port = OpenPort();
    ASSERT_TRUE(port);
    Write(port, {'A'});
  }
  EXPECT_TRUE(device.Succeeded()) << device.Reason();
  EXPECT_EQ(device.Transcript(), (Bytes{'A'}));
}

TEST(SimulatedDeviceTest, RefusedScenarioFailsAtOnceWithTheReason) {
  const ULONGLONG start = GetTickCount64();
  try {
    SimulatedDevice device(kPort, "expect 41; bogus 1");
    FAIL() << "the device started";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("unknown step 'bogus'"));
  }
  EXPECT_LT(GetTickCount64() - start, 10'000u);  // well before the 20 s wait for readiness
}

TEST(SimulatedDeviceTest, DestructionEndsARunThatStillWaitsAndTakesTheDeviceAway) {
  const ULONGLONG start = GetTickCount64();
  {
    SimulatedDevice device(kPort, "expect 41");
    const UniqueFileHandle port = OpenPort();
    EXPECT_TRUE(port);
  }
  EXPECT_LT(GetTickCount64() - start, 10'000u);  // the expect alone would wait 30 s
  const UniqueFileHandle port = OpenPort();
  EXPECT_FALSE(port);
}

TEST(SimulatedDeviceTest, RunLimitEndsASilentRunAsFailed) {
  SimulatedDevice device(kPort, "expect 41", {.lingerMs = 0, .maxSeconds = 1});
  EXPECT_FALSE(device.Succeeded());
  EXPECT_THAT(device.Reason(), HasSubstr("limit of 1000 ms"));
  EXPECT_EQ(device.Transcript(), Bytes{});
}

struct QuoteCase {
  std::string argument;
  std::string quoted;
};

TEST(QuoteArgumentTest, QuotesOnlyWhatNeedsIt) {
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a\\b", "a\\b"},                      // backslashes alone stay literal
      {"say \"hi\"", "\"say \\\"hi\\\"\""},  // inner quotes escaped
      {"a\\\"b", "\"a\\\\\\\"b\""},          // a backslash before a quote is doubled
      {"end\\ x\\", "\"end\\ x\\\\\""},      // a trailing backslash is doubled before the closing quote
      {"line\nbreak", "\"line\nbreak\""},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsPathTest, ReachesUnixPathsThroughDriveZ) {
  EXPECT_EQ(WindowsPath("/tmp/build/ports/COM1"), "Z:\\tmp\\build\\ports\\COM1");
}

}  // namespace
}  // namespace torvadex::testing
