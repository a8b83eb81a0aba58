// How often the Win32 driver sets the read time-outs, and what each read runs with. The port is
// COM8 of the build tree's prefix with the device simulator behind it; the read calls go through
// tables that count them (passing on to the system) or play a silent line in virtual time.
#include "serial/win32_serial_device.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/serial_link.h"
#include "serial/write_timeout.h"
#include "tests/support/simulated_device.h"

namespace {

using torvadex::SerialLink;
using torvadex::Win32ReadCalls;
using torvadex::Win32SerialDevice;
using torvadex::testing::SimulatedDevice;

constexpr int kComNumber = 8;
constexpr char kPort[] = "COM8";

// What the tables below saw; the calls are plain functions, so their record is one global.
struct CallRecord {
  int sets = 0;
  int reads = 0;
  std::vector<COMMTIMEOUTS> setValues;
  // Virtual line: the time-outs the port holds, and the clock that silent reads advance.
  COMMTIMEOUTS held{};
  uint64_t nowMs = 0;
  std::vector<uint64_t> waitsMs;
};
CallRecord record;

BOOL WINAPI CountedSet(HANDLE port, LPCOMMTIMEOUTS settings) {
  ++record.sets;
  record.setValues.push_back(*settings);
  return SetCommTimeouts(port, settings);
}
BOOL WINAPI CountedRead(HANDLE port, LPVOID buffer, DWORD count, LPDWORD received, LPOVERLAPPED overlapped) {
  ++record.reads;
  return ReadFile(port, buffer, count, received, overlapped);
}
constexpr Win32ReadCalls kCounted{CountedSet, CountedRead};

BOOL WINAPI VirtualSet(HANDLE, LPCOMMTIMEOUTS settings) {
  ++record.sets;
  record.setValues.push_back(*settings);
  record.held = *settings;
  return TRUE;
}
// A silent device: every read lasts the total limit the port holds and takes nothing.
BOOL WINAPI SilentRead(HANDLE, LPVOID, DWORD, LPDWORD received, LPOVERLAPPED) {
  ++record.reads;
  *received = 0;
  record.nowMs += record.held.ReadTotalTimeoutConstant;
  record.waitsMs.push_back(record.held.ReadTotalTimeoutConstant);
  return TRUE;
}
BOOL WINAPI RefusingSet(HANDLE, LPCOMMTIMEOUTS) {
  ++record.sets;
  return FALSE;
}
constexpr Win32ReadCalls kSilent{VirtualSet, SilentRead};
constexpr Win32ReadCalls kRefusing{RefusingSet, SilentRead};

class Win32ReadCallsTest : public ::testing::Test {
 protected:
  void SetUp() override { record = CallRecord{}; }
};

// COM8 through the driver with the given read calls, the simulator following the scenario.
struct OpenPort {
  OpenPort(const std::string& scenario, const Win32ReadCalls& calls)
      : simulated(kComNumber, scenario), device(calls), link(device) {
    link.Open(kPort, 9600);
  }
  SimulatedDevice simulated;
  Win32SerialDevice device;
  SerialLink link;
};

// A card reader's reply taken byte by byte with one-second tries: the time-outs are set once for
// the command's write and once for the whole reply, every byte still arrives, a write of the
// same length keeps its limit, and a read with another limit sets them again.
TEST_F(Win32ReadCallsTest, TimeoutsAreSetOnlyWhenAReadAsksForOthers) {
  OpenPort port("expect 52; send 31 32 33 34 35; expect 53; send 36; expect 54; send 37", kCounted);
  SerialLink& link = port.link;
  ASSERT_TRUE(link.IsOpen());

  ASSERT_EQ(link.Write("R"), 0);
  std::string reply;
  for (int i = 0; i < 5; ++i) {
    uint8_t byte = 0;
    ASSERT_EQ(link.ReadByte(&byte, 5), 0);
    reply += static_cast<char>(byte);
  }
  EXPECT_EQ(reply, "12345");
  EXPECT_EQ(record.sets, 2);
  EXPECT_EQ(record.reads, 5);

  ASSERT_EQ(link.Write("S"), 0);
  uint8_t byte = 0;
  ASSERT_EQ(link.Read(&byte, 1, 20), 0);  // an acknowledgement wait of its own length
  EXPECT_EQ(byte, '6');
  ASSERT_EQ(link.Write("T"), 0);
  ASSERT_EQ(link.ReadByte(&byte, 5), 0);
  EXPECT_EQ(byte, '7');
  EXPECT_EQ(record.sets, 4);
  EXPECT_EQ(record.reads, 7);
  ASSERT_EQ(record.setValues.size(), 4u);
  EXPECT_EQ(record.setValues[0].WriteTotalTimeoutConstant, torvadex::WriteTimeoutMs(1, 9600));
  EXPECT_EQ(record.setValues[1].ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(record.setValues[2].ReadTotalTimeoutConstant, 20000u);
  EXPECT_EQ(record.setValues[3].ReadTotalTimeoutConstant, 1000u);
  for (const COMMTIMEOUTS& set : record.setValues) {
    EXPECT_EQ(set.WriteTotalTimeoutConstant, torvadex::WriteTimeoutMs(1, 9600)) << "the write limit rides along";
  }
  link.Close();
  EXPECT_TRUE(port.simulated.Succeeded()) << port.simulated.Reason();
}

// Against a silent line in virtual time: every read waits exactly what it asked for, with the
// fields the link owns, whatever time-outs the port held before (another program's: the
// driver never takes them over), and a new open starts afresh.
TEST_F(Win32ReadCallsTest, EveryReadWaitsItsOwnLimitExactly) {
  record.held = {.ReadIntervalTimeout = MAXDWORD,
                 .ReadTotalTimeoutMultiplier = 3,
                 .ReadTotalTimeoutConstant = 50,
                 .WriteTotalTimeoutMultiplier = 7,
                 .WriteTotalTimeoutConstant = 900};
  OpenPort port("delay 4000", kSilent);
  SerialLink& link = port.link;
  ASSERT_TRUE(link.IsOpen());

  uint8_t byte = 0;
  EXPECT_EQ(link.ReadByte(&byte, 3), -1);
  EXPECT_EQ(link.Read(&byte, 1, 20), -1);
  EXPECT_EQ(link.Read(&byte, 1, 20), -1);
  EXPECT_EQ(link.ReadByte(&byte, 2), -1);
  EXPECT_EQ(record.waitsMs, (std::vector<uint64_t>{1000, 1000, 1000, 20000, 20000, 1000, 1000}));
  EXPECT_EQ(record.nowMs, 45000u);
  EXPECT_EQ(record.sets, 3);
  for (const COMMTIMEOUTS& set : record.setValues) {
    EXPECT_EQ(set.ReadIntervalTimeout, 1000u);
    EXPECT_EQ(set.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(set.WriteTotalTimeoutMultiplier, 0u) << "the driver's own: no limit grows with the length";
  }

  link.Close();
  link.Open(kPort, 9600);
  ASSERT_TRUE(link.IsOpen());
  record.held.ReadTotalTimeoutConstant = 1000;  // what the port may still hold: the link can't know
  EXPECT_EQ(link.ReadByte(&byte, 1), -1);
  EXPECT_EQ(record.sets, 4) << "a fresh handle must get its time-outs set";
}

// A port that refuses the time-outs is asked again at the next read rather than trusted.
TEST_F(Win32ReadCallsTest, RefusedTimeoutsAreTriedAgain) {
  OpenPort port("delay 4000", kRefusing);
  SerialLink& link = port.link;
  ASSERT_TRUE(link.IsOpen());

  uint8_t byte = 0;
  EXPECT_EQ(link.ReadByte(&byte, 3), -1);
  EXPECT_EQ(record.sets, 3);
  EXPECT_EQ(record.reads, 3);
}

}  // namespace
