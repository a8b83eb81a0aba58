#include "serial/win32_serial_device.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "serial/win32_comm_settings.h"
#include "serial/sliced_read.h"
#include "serial/win32_port_path.h"

namespace torvadex {
namespace {

constexpr DWORD kNoSharing = 0;
constexpr DWORD kNoFlags = 0;  // synchronous: no FILE_FLAG_OVERLAPPED
// Only what the device sent before the open is thrown away. The transmit side can hold nothing
// but the previous call's last bytes still on their way out (the port is ours alone), and those
// the device must get: plain entry's closing command, a reader's reset.
constexpr DWORD kPurgeReceived = PURGE_RXCLEAR;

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
  return true;
}

template <typename Change>
void Win32SerialDevice::EnsureTimeouts(Change change) {
  // Every field is the driver's own, so the port's earlier time-outs are never asked for (a
  // round trip to the Wine server): the read fields are set before every read, the write
  // fields before every write, and until then a fresh handle's fields are unused zeros.
  COMMTIMEOUTS wanted = appliedTimeouts_.value_or(COMMTIMEOUTS{});
  change(wanted);
  if (appliedTimeouts_ && SameTimeouts(*appliedTimeouts_, wanted)) return;
  // A port that refuses them keeps its previous ones; the next read or write tries again.
  appliedTimeouts_.reset();
  if (readCalls_.setCommTimeouts(port_.get(), &wanted)) appliedTimeouts_ = wanted;
}

size_t Win32SerialDevice::Write(const uint8_t* data, size_t length, uint32_t timeoutMs) {
  DWORD written = 0;
  if (!port_) return written;
  // Each write carries its own limit; the read time-outs ride along unchanged.
  EnsureTimeouts([timeoutMs](COMMTIMEOUTS& settings) { ApplyWriteTimeout(settings, timeoutMs); });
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
  // Each read runs with its own time-outs; the write time-out rides along unchanged.
  EnsureTimeouts([timeouts](COMMTIMEOUTS& settings) { ApplyReadTimeouts(settings, timeouts); });
  broken_ = !readCalls_.readFile(port_.get(), buffer, static_cast<DWORD>(count), &received, nullptr);
  return received;
}

void Win32SerialDevice::Close() {
  port_.reset();
  appliedTimeouts_.reset();
}

std::unique_ptr<SerialDevice> MakeSystemSerialDevice() { return std::make_unique<Win32SerialDevice>(); }

}  // namespace torvadex
