// How often the Win32 driver sets the port's time-outs, and what each read runs with. The port is
// COM8 of the build tree's prefix with the device simulator behind it; the time-out and read
// calls go through tables that count them (passing on to the system) or play a silent line in
// virtual time.
#include "serial/win32_serial_device.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cardreader/card_reader_port.h"
#include "pinpad/pin_pad_port.h"
#include "serial/serial_link.h"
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

bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Every read of one byte waits in one-second reads and every write at one rate has one limit
// per byte, so the time-outs of 9600 baud and a one-second try, set with the first write, serve
// writes of any length, a reply's bytes and an acknowledgement's longer wait; only a read of
// several bytes with other limits sets them again, and the next byte's try sets them back.
TEST_F(Win32ReadCallsTest, TimeoutsAreSetOnlyWhenAReadAsksForOthers) {
  OpenPort port("expect 52; send 31 32 33 34 35; expect 53 54; send 36; expect 55; send 37 38; expect 56; send 39",
                kCounted);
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
  ASSERT_EQ(link.Write("ST"), 0);
  uint8_t byte = 0;
  ASSERT_EQ(link.Read(&byte, 1, 20), 0);  // an acknowledgement's wait
  EXPECT_EQ(byte, '6');
  EXPECT_EQ(record.sets, 1);

  ASSERT_EQ(link.Write("U"), 0);
  uint8_t pair[2] = {};
  ASSERT_EQ(link.Read(pair, 2, 3), 0);
  EXPECT_EQ(std::string(pair, pair + 2), "78");
  ASSERT_EQ(link.Write("V"), 0);
  ASSERT_EQ(link.ReadByte(&byte, 5), 0);
  EXPECT_EQ(byte, '9');

  const COMMTIMEOUTS slices{.ReadIntervalTimeout = 1000,
                            .ReadTotalTimeoutMultiplier = 0,
                            .ReadTotalTimeoutConstant = 1000,
                            .WriteTotalTimeoutMultiplier = 3,  // twice a byte's 1.04 ms, rounded up
                            .WriteTotalTimeoutConstant = 2000};
  COMMTIMEOUTS pairRead = slices;
  pairRead.ReadTotalTimeoutConstant = 3000;
  ASSERT_EQ(record.setValues.size(), 3u);
  EXPECT_TRUE(SameTimeouts(record.setValues[0], slices));
  EXPECT_TRUE(SameTimeouts(record.setValues[1], pairRead));
  EXPECT_TRUE(SameTimeouts(record.setValues[2], slices));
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

  uint8_t bytes[2] = {};
  const std::vector<std::function<int()>> reads = {
      [&] { return link.ReadByte(bytes, 3); },     // three one-second tries
      [&] { return link.Read(bytes, 1, 20); },     // one byte's twenty seconds
      [&] { return link.Read(bytes, 2, 3); },      // two bytes in three seconds: one read
      [&] { return link.Read(bytes, 1, 0); },      // takes only what is waiting
      [&] { return link.ReadByte(bytes, 2); },
  };
  std::vector<uint64_t> waitsMs;
  for (const auto& read : reads) {
    const uint64_t start = record.nowMs;
    EXPECT_EQ(read(), -1);
    waitsMs.push_back(record.nowMs - start);
  }
  EXPECT_EQ(waitsMs, (std::vector<uint64_t>{3000, 20000, 3000, 0, 2000}));
  EXPECT_EQ(record.reads, 3 + 20 + 1 + 1 + 2);
  EXPECT_EQ(record.sets, 4) << "the tries, the pair, the look at what waits, the tries again";
  for (const COMMTIMEOUTS& set : record.setValues) {
    EXPECT_EQ(set.ReadTotalTimeoutMultiplier, 0u) << "the driver's own: no read limit grows with its count";
    EXPECT_EQ(set.WriteTotalTimeoutConstant, 0u) << "nothing written yet: no write limit of another program";
  }

  link.Close();
  link.Open(kPort, 9600);
  ASSERT_TRUE(link.IsOpen());
  record.held.ReadTotalTimeoutConstant = 1000;  // what the port may still hold: the link can't know
  EXPECT_EQ(link.ReadByte(bytes, 1), -1);
  EXPECT_EQ(record.sets, 5) << "a fresh handle must get its time-outs set";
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

// The Wine server calls of whole requests of the device classes, against the simulated devices
// as the benchmarks run them. Their floor, the same exchange from a bare program, opens and
// closes the port and asks for the time-outs and sets them once (GetCommTimeouts,
// SetCommTimeouts); the driver opens and closes alike, never asks, and sets them once. The
// other calls (line settings, purge, the reads and writes of bytes that are there) stay in
// the process, the same in both; a read or write that must wait asks the server alike too.
TEST_F(Win32ReadCallsTest, ARequestSetsTheTimeoutsNoMoreOftenThanItsFloor) {
  constexpr int kFloorTimeoutCalls = 2;
  // The pad's key 7 holds the simulator's test master key; the working key is the simulator's
  // test key under it.
  constexpr char kWorkKey[] = "4E9A4E20935D5DE7";
  constexpr char kAccount[] = "6217001234567890128";
  const struct {
    const char* name;
    const char* scenario;
    std::function<bool(Win32SerialDevice&)> request;
  } requests[] = {
      {"PIN block, single DES", "model pinpad key=7:1F2E3D4C5B6A7988 typing=0",
       [&](Win32SerialDevice& device) {
         torvadex::PinPadPort pad(device);
         std::array<char, torvadex::PinPadPort::kPinBlockTextBytes> block{};
         return pad.GetEncryptedPinBlock(1, 1, 4, 7, 2, kWorkKey, kAccount, block, kPort, 9600, 5).Succeeded() &&
                std::strlen(block.data()) == 16;
       }},
      {"PIN pad reset", "model pinpad",
       [](Win32SerialDevice& device) { return torvadex::PinPadPort(device).ResetPinPad(kPort, 9600, 5).Succeeded(); }},
      {"card read, both tracks", "model cardreader swipe=0",
       [](Win32SerialDevice& device) {
         std::array<char, torvadex::kTrackAreaSize> track2{}, track3{};
         return torvadex::CardReaderPort(device).ReadTracks(0, 0, track2, track3, kPort, 5).Succeeded() && track2[0] != 0;
       }},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.name);
    record = CallRecord{};
    SimulatedDevice simulated(kComNumber, r.scenario);
    Win32SerialDevice device(kCounted);
    EXPECT_TRUE(r.request(device));
    EXPECT_EQ(record.sets, 1) << "against the floor's " << kFloorTimeoutCalls;
  }
}

}  // namespace
