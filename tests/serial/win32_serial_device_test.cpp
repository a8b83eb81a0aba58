// The Win32 driver under Wine on a real pseudo-terminal, with the device simulator on its
// master side behind COM8 of the build tree's prefix. Waits are bounded, never asserted as speeds.
#include "serial/win32_serial_device.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_link.h"
#include "tests/serial/port_test_helpers.h"
#include "sim/hex_bytes.h"
#include "tests/support/decoy_file.h"
#include "tests/support/simulated_device.h"

namespace {

using torvadex::SerialLink;
using torvadex::Win32SerialDevice;
using torvadex::testing::AllByteValues;
using torvadex::testing::DecoyFile;
using torvadex::testing::ScratchFolder;
using torvadex::testing::Since;
using torvadex::testing::SimulatedDevice;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kComNumber = 8;
constexpr char kPort[] = "COM8";
constexpr uint32_t kGapMs = 1000;
// Far above what any write of these tests takes on a line that is not held.
constexpr uint32_t kWriteLimitMs = 60000;
constexpr milliseconds kLateTolerance(700);
constexpr milliseconds kEarlyTolerance(20);
// Lets bytes the device sent reach the port's buffer before the test opens it.
constexpr DWORD kSettleMs = 500;

TEST(Win32SerialDevice, EveryByteValuePassesUnchangedBothWays) {
  const Bytes all = AllByteValues();
  const std::string hex = torvadex::sim::FormatHexBytes(all);
  SimulatedDevice simulated(kComNumber, "expect " + hex + "; send " + hex);
  Win32SerialDevice device;
  ASSERT_TRUE(device.Open(kPort, 9600));

  EXPECT_EQ(device.Write(all.data(), all.size(), kWriteLimitMs), all.size());
  Bytes got(all.size());
  EXPECT_EQ(device.Read(got.data(), got.size(), {kGapMs, 5000}, {}), all.size());
  EXPECT_EQ(got, all);
  device.Close();

  EXPECT_EQ(simulated.Transcript(), all) << "the port sent more or other bytes than it was given";
  EXPECT_TRUE(simulated.Succeeded()) << simulated.Reason();
}

TEST(Win32SerialDevice, BytesWaitingBeforeTheOpenAreDiscarded) {
  SimulatedDevice simulated(kComNumber, "send 73 74 61 6C 65; expect 47; send 6E 65 77");
  Sleep(kSettleMs);
  const std::unique_ptr<torvadex::SerialDevice> device = torvadex::MakeSystemSerialDevice();
  SerialLink link(*device);
  link.Open(kPort, 9600);
  ASSERT_TRUE(link.IsOpen());

  ASSERT_EQ(link.Write("G"), 0);
  Bytes got(3);
  EXPECT_EQ(link.Read(got.data(), static_cast<int>(got.size()), 5), 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "new");
  link.Close();
  EXPECT_TRUE(simulated.Succeeded()) << simulated.Reason();
}

TEST(Win32SerialDevice, ReadAgainstASilentDeviceLastsItsLimit) {
  SimulatedDevice simulated(kComNumber, "delay 4000");
  const std::unique_ptr<torvadex::SerialDevice> device = torvadex::MakeSystemSerialDevice();
  SerialLink link(*device);
  link.Open(kPort, 9600);
  ASSERT_TRUE(link.IsOpen());

  uint8_t byte = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(link.Read(&byte, 1, 2), -1);
  const milliseconds took = Since(start);
  EXPECT_GE(took, milliseconds(2000) - kEarlyTolerance);
  EXPECT_LE(took, milliseconds(2000) + kLateTolerance);
}

// A device that holds the line for good: the write ends at its limit, with what the line took.
TEST(Win32SerialDevice, WriteOnAHeldLineEndsAtItsLimit) {
  SimulatedDevice simulated(kComNumber, "model held");
  Win32SerialDevice device;
  ASSERT_TRUE(device.Open(kPort, 9600));
  const Bytes payload(4 * 1024 * 1024, 'x');  // far more than a pseudo-terminal buffers
  constexpr uint32_t kLimitMs = 500;
  const Clock::time_point start = Clock::now();
  EXPECT_LT(device.Write(payload.data(), payload.size(), kLimitMs), payload.size());
  const milliseconds took = Since(start);
  EXPECT_GE(took, milliseconds(kLimitMs) - kEarlyTolerance);
  EXPECT_LE(took, milliseconds(kLimitMs) + kLateTolerance);
}

// COM10 and above are no reserved names: as plain names they are files of the current folder.
// No name may reach one, nor create one. (The prefix maps no device to these numbers; Wine gives
// the host's own serial devices the first free numbers after the mapped ones.)
TEST(Win32SerialDevice, PortNamesNeverReachFilesOfTheCurrentFolder) {
  ScratchFolder folder;
  for (const char* name : {"COM250", "COM32767", "COM0", "COM-1"}) {
    SCOPED_TRACE(name);
    std::optional<DecoyFile> decoy;
    decoy.emplace(name, std::string("a file named ") + name);
    Win32SerialDevice device;
    EXPECT_FALSE(device.Open(name, 9600));
    const uint8_t text[] = {'x'};
    EXPECT_EQ(device.Write(text, sizeof(text), kWriteLimitMs), 0u);
    device.Close();
    EXPECT_TRUE(decoy->Unchanged());
    decoy.reset();
    EXPECT_FALSE(device.Open(name, 9600));
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES) << "the open created a file";
  }
}

// A read that a stop may end: nothing ends a synchronous handle's wait from another thread, so
// such a read goes in slices, and a stop from another thread ends it within one (the tolerance
// covers the slice); its bytes are those of one read.
TEST(Win32SerialDeviceStop, AStopFromAnotherThreadEndsAWaitingRead) {
  SimulatedDevice simulated(kComNumber, "delay 3000");
  Win32SerialDevice device;
  ASSERT_TRUE(device.Open(kPort, 9600));
  std::stop_source stop;
  Clock::time_point stoppedAt;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(300));
    stoppedAt = Clock::now();
    stop.request_stop();
  });
  uint8_t byte = 0;
  EXPECT_EQ(device.Read(&byte, 1, {kGapMs, 60000}, stop.get_token()), 0u);
  const Clock::time_point returnedAt = Clock::now();
  stopper.join();
  EXPECT_LE(returnedAt - stoppedAt, kLateTolerance) << "the stop did not end the wait";
  EXPECT_FALSE(device.Broken()) << "a stopped read is no failed port";
  device.Close();
}

TEST(Win32SerialDeviceStop, AReadThatMayBeStoppedDeliversAsOneRead) {
  SimulatedDevice simulated(kComNumber, "expect 47; delay 200; send 6E 65; delay 400; send 77");
  Win32SerialDevice device;
  ASSERT_TRUE(device.Open(kPort, 9600));
  const uint8_t go = 'G';
  ASSERT_EQ(device.Write(&go, 1, kWriteLimitMs), 1u);
  std::stop_source stop;
  Bytes got(3);
  EXPECT_EQ(device.Read(got.data(), got.size(), {kGapMs, 5000}, stop.get_token()), got.size());
  EXPECT_EQ(std::string(got.begin(), got.end()), "new");
  device.Close();
  EXPECT_TRUE(simulated.Succeeded()) << simulated.Reason();
}

}  // namespace
