#include "bench/win32/set_once_device.h"

#include <string_view>

namespace torvadex::bench {
namespace {
constexpr DWORD kReadTotalMs = 5000;
}  // namespace

bool SetOnceDevice::Open(const char* portName, int32_t baudRate) {
  if (!port_.Open(portName, static_cast<DWORD>(baudRate))) return false;
  port_.SetReadTimeouts(kReadTotalMs);
  return true;
}

size_t SetOnceDevice::Write(const uint8_t* data, size_t length, uint32_t) {
  // All or nothing: a failed write reports 0 bytes.
  return port_.Write({reinterpret_cast<const char*>(data), length}) ? length : 0;
}

size_t SetOnceDevice::Read(uint8_t* buffer, size_t count, ReadTimeouts, const std::stop_token&) {
  return port_.Read(buffer, count);
}

}  // namespace torvadex::bench
