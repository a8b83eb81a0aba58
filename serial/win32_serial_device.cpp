#include "serial/win32_serial_device.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "serial/win32_comm_settings.h"
#include "serial/sliced_read.h"
#include "serial/win32_port_path.h"
#include "serial/write_timeout.h"

namespace torvadex {
namespace {

constexpr DWORD kNoSharing = 0;
constexpr DWORD kNoFlags = 0;  // synchronous: no FILE_FLAG_OVERLAPPED
// Only what the device sent before the open is thrown away. The transmit side can hold nothing
// but the previous call's last bytes still on their way out (the port is ours alone), and those
// the device must get: plain entry's closing command, a reader's reset.
constexpr DWORD kPurgeReceived = PURGE_RXCLEAR;

// A one-byte read waits in slices of a second. The link's limits are whole seconds, so a wait of
// n seconds for a byte is n reads under the same time-outs: the byte ends the slice it arrives
// in, and the time-outs need not change between an acknowledgement's wait and a reply's bytes,
// which are read a byte and a second at a time.
constexpr uint32_t kSliceMs = 1000;
constexpr ReadTimeouts kSlice{kSliceMs, kSliceMs};

// How a read runs: its limits and how many times, each ReadFile under them.
struct ReadPlan {
  ReadTimeouts timeouts;
  uint32_t times;
};

ReadPlan PlanRead(size_t count, ReadTimeouts timeouts) {
  // One byte can't wait between bytes: the interval doesn't change what the slices do.
  if (count == 1 && timeouts.totalMs > 0 && timeouts.totalMs % kSliceMs == 0) {
    return {kSlice, timeouts.totalMs / kSliceMs};
  }
  return {timeouts, 1};
}

// A fresh handle's first setting, made by the first read or write: the read fields of a slice,
// so that a request whose reads all wait in slices sets the port's time-outs once.
COMMTIMEOUTS FreshTimeouts() {
  COMMTIMEOUTS fresh{};
  ApplyReadTimeouts(fresh, kSlice);
  return fresh;
}

}  // namespace

bool Win32SerialDevice::Open(const char* portName, int32_t baudRate) {
  Close();
  const std::optional<std::string> path = Win32PortPath(portName);
  if (!path) return false;
  UniqueFileHandle port(CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE, kNoSharing, nullptr, OPEN_EXISTING,
                                kNoFlags, nullptr));
  if (!port) return false;

  // Only a communications device may take the bytes: a file, pipe or printer behind the name
  // would receive track data or a page's text as if it were the device.
  if (GetFileType(port.get()) != FILE_TYPE_CHAR) return false;
  DCB line{};
  line.DCBlength = sizeof(line);
  if (!GetCommState(port.get(), &line)) return false;
  ApplyLineSettings(line, baudRate);
  SetCommState(port.get(), &line);
  // What the device sent before the open belongs to no operation of ours.
  PurgeComm(port.get(), kPurgeReceived);

  port_ = std::move(port);
  writeMsPerByte_ = WriteMsPerByte(baudRate);
  return true;
}

template <typename Change>
void Win32SerialDevice::EnsureTimeouts(Change change) {
  // Every field is the driver's own, so the port's earlier time-outs are never asked for (a
  // round trip to the Wine server): the read fields are set before every read, the write
  // fields before every write.
  COMMTIMEOUTS wanted = appliedTimeouts_.value_or(FreshTimeouts());
  change(wanted);
  if (appliedTimeouts_ && SameTimeouts(*appliedTimeouts_, wanted)) return;
  // A port that refuses them keeps its previous ones; the next read or write tries again.
  appliedTimeouts_.reset();
  if (readCalls_.setCommTimeouts(port_.get(), &wanted)) appliedTimeouts_ = wanted;
}

size_t Win32SerialDevice::Write(const uint8_t* data, size_t length, uint32_t timeoutMs) {
  DWORD written = 0;
  if (!port_) return written;
  // Each write carries its own limit, a share per byte at the port's rate and the rest; the read
  // time-outs ride along unchanged.
  EnsureTimeouts([&](COMMTIMEOUTS& settings) { ApplyWriteTimeout(settings, timeoutMs, length, writeMsPerByte_); });
  WriteFile(port_.get(), data, static_cast<DWORD>(length), &written, nullptr);
  return written;
}

size_t Win32SerialDevice::Read(uint8_t* buffer, size_t count, ReadTimeouts timeouts, const std::stop_token& stop) {
  DWORD received = 0;
  broken_ = false;
  if (!port_) return received;
  // A synchronous handle's wait can't be ended from another thread: a read that may be stopped
  // goes in slices, each one a read of this driver that no stop ends.
  if (stop.stop_possible()) return ReadInSlices(*this, buffer, count, timeouts, stop);
  // Each read runs with its own time-outs, or in slices; the write time-out rides along unchanged.
  const ReadPlan plan = PlanRead(count, timeouts);
  EnsureTimeouts([&plan](COMMTIMEOUTS& settings) { ApplyReadTimeouts(settings, plan.timeouts); });
  for (uint32_t time = 0; time < plan.times && received == 0 && !broken_; ++time) {
    broken_ = !readCalls_.readFile(port_.get(), buffer, static_cast<DWORD>(count), &received, nullptr);
  }
  return received;
}

void Win32SerialDevice::Close() {
  port_.reset();
  appliedTimeouts_.reset();
}

std::unique_ptr<SerialDevice> MakeSystemSerialDevice() { return std::make_unique<Win32SerialDevice>(); }

}  // namespace torvadex
