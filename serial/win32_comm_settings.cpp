#include "serial/win32_comm_settings.h"

namespace torvadex {
namespace {

constexpr BYTE kDataBits = 8;
constexpr DWORD kNoMultiplier = 0;

}  // namespace

void ApplyLineSettings(DCB& line, int32_t baudRate) {
  // The control's 16-bit rate arrives sign-extended; it goes to the driver bit for bit.
  line.BaudRate = static_cast<DWORD>(baudRate);
  line.ByteSize = kDataBits;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
}

void ApplyReadTimeouts(COMMTIMEOUTS& settings, ReadTimeouts timeouts) {
  // Interval 1000 with total 5000 gives 1000, 0, 5000; with total 0 it gives MAXDWORD, 0, 0 and
  // the interval asked for is dropped.
  settings.ReadIntervalTimeout = timeouts.totalMs == 0 ? MAXDWORD : timeouts.intervalMs;
  settings.ReadTotalTimeoutMultiplier = kNoMultiplier;
  settings.ReadTotalTimeoutConstant = timeouts.totalMs;
}

void ApplyWriteTimeout(COMMTIMEOUTS& settings, uint32_t totalMs, size_t bytes, uint32_t msPerByte) {
  const uint64_t bytesShare = static_cast<uint64_t>(bytes) * msPerByte;
  if (bytesShare < totalMs) {
    settings.WriteTotalTimeoutMultiplier = msPerByte;
    settings.WriteTotalTimeoutConstant = totalMs - static_cast<DWORD>(bytesShare);
    return;
  }
  settings.WriteTotalTimeoutMultiplier = kNoMultiplier;
  settings.WriteTotalTimeoutConstant = totalMs == 0 ? 1 : totalMs;
}

// A field left out here would let a changed time-out pass for one already applied, and it would
// not reach the driver.
bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
  return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
         a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
         a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
         a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
         a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

}  // namespace torvadex
