#include "serial/win32_comm_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using torvadex::ApplyLineSettings;
using torvadex::ApplyReadTimeouts;
using torvadex::ApplyWriteTimeout;

// A port as its driver might hold it: 7E2 at 1200 with every kind of flow control on.
DCB DriverLineSettings() {
  DCB line{};
  line.DCBlength = sizeof(line);
  line.BaudRate = CBR_1200;
  line.ByteSize = 7;
  line.Parity = EVENPARITY;
  line.StopBits = TWOSTOPBITS;
  line.fOutxCtsFlow = TRUE;
  line.fRtsControl = RTS_CONTROL_HANDSHAKE;
  line.fDtrControl = DTR_CONTROL_HANDSHAKE;
  line.fOutX = TRUE;
  line.fInX = TRUE;
  line.XonChar = 0x11;
  line.XoffChar = 0x13;
  line.XonLim = 100;
  line.XoffLim = 200;
  line.ErrorChar = '?';
  line.EofChar = 0x1a;
  return line;
}

TEST(Win32LineSettings, ReplacesRateAndFramingOnly) {
  struct Case {
    int32_t baud;
    DWORD expect;
  };
  // The control's 16-bit rate arrives sign-extended and goes to the driver bit for bit.
  const std::vector<Case> cases = {{9600, 9600}, {12345, 12345}, {-28672, 0xFFFF9000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    const DCB before = DriverLineSettings();
    DCB line = before;
    ApplyLineSettings(line, c.baud);
    EXPECT_EQ(line.BaudRate, c.expect);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NOPARITY);
    EXPECT_EQ(line.StopBits, ONESTOPBIT);

    DCB rest = line;  // everything else must be what the driver held
    rest.BaudRate = before.BaudRate;
    rest.ByteSize = before.ByteSize;
    rest.Parity = before.Parity;
    rest.StopBits = before.StopBits;
    EXPECT_EQ(std::memcmp(&rest, &before, sizeof(DCB)), 0);
  }
}

TEST(Win32ReadTimeouts, SetsTheThreeReadFieldsAndKeepsTheWriteOnes) {
  struct Case {
    const char* name;
    torvadex::ReadTimeouts timeouts;
    COMMTIMEOUTS expect;  // write fields as in the driver's record below
  };
  const std::vector<Case> cases = {
      {"one second", {1000, 1000}, {1000, 0, 1000, 7, 70}},
      {"twenty seconds", {1000, 20000}, {1000, 0, 20000, 7, 70}},
      // A constant of 0 would mean "no total limit": the read must return what waits at once.
      {"no total", {1000, 0}, {MAXDWORD, 0, 0, 7, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COMMTIMEOUTS settings{50, 5, 500, 7, 70};
    ApplyReadTimeouts(settings, c.timeouts);
    EXPECT_EQ(settings.ReadIntervalTimeout, c.expect.ReadIntervalTimeout);
    EXPECT_EQ(settings.ReadTotalTimeoutMultiplier, c.expect.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(settings.ReadTotalTimeoutConstant, c.expect.ReadTotalTimeoutConstant);
    EXPECT_EQ(settings.WriteTotalTimeoutMultiplier, c.expect.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(settings.WriteTotalTimeoutConstant, c.expect.WriteTotalTimeoutConstant);
  }
}

TEST(Win32WriteTimeout, SetsTheTwoWriteFieldsAndKeepsTheReadOnes) {
  struct Case {
    const char* name;
    uint32_t totalMs;
    size_t bytes;
    uint32_t msPerByte;
    DWORD expectMultiplier;
    DWORD expectConstant;
  };
  const std::vector<Case> cases = {
      // The link's limits at one rate: the fields are the same whatever the length.
      {"one byte at 9600", 2003, 1, 3, 3, 2000},
      {"forty bytes at 9600", 2120, 40, 3, 3, 2000},
      {"a limit of another rule keeps its total", 2500, 40, 3, 3, 2380},
      {"nothing to write", 2000, 0, 3, 3, 2000},
      // A limit that the bytes' share alone would pass goes whole into the constant.
      {"the share reaching the total", 120, 40, 3, 0, 120},
      {"the share past the total", 500, 4 << 20, 3, 0, 500},
      {"the longest", MAXDWORD - 1, size_t{1} << 28, 20000, 0, MAXDWORD - 1},
      // A constant of 0 with multiplier 0 would mean "no write limit at all".
      {"none becomes the shortest", 0, 5, 3, 0, 1},
      {"none with nothing to write", 0, 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COMMTIMEOUTS settings{50, 5, 500, 7, 70};
    ApplyWriteTimeout(settings, c.totalMs, c.bytes, c.msPerByte);
    EXPECT_EQ(settings.ReadIntervalTimeout, 50u);
    EXPECT_EQ(settings.ReadTotalTimeoutMultiplier, 5u);
    EXPECT_EQ(settings.ReadTotalTimeoutConstant, 500u);
    EXPECT_EQ(settings.WriteTotalTimeoutMultiplier, c.expectMultiplier);
    EXPECT_EQ(settings.WriteTotalTimeoutConstant, c.expectConstant);
    // What the driver waits for: the multiplier for each byte and the constant.
    EXPECT_EQ(uint64_t{settings.WriteTotalTimeoutMultiplier} * c.bytes + settings.WriteTotalTimeoutConstant,
              std::max<uint64_t>(c.totalMs, 1));
  }
}

}  // namespace
