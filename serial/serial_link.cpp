#include "serial/serial_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "serial/write_timeout.h"

namespace torvadex {
namespace {

constexpr uint32_t kByteGapMs = 1000;
constexpr int kSecondsPerTry = 1;
constexpr DeviceResult kStopped = DeviceResult::Failure(Reason::kCancelled);

}  // namespace

SerialLink::SerialLink(SerialDevice& device, std::stop_token stop) : device_(device), stop_(std::move(stop)) {}

SerialLink::~SerialLink() { Close(); }

void SerialLink::Open(const char* portName, int32_t baudRate) {
  Close();
  open_ = device_.Open(portName, baudRate);
  baudRate_ = baudRate;
}

DeviceResult SerialLink::Write(const char* text) {
  const size_t length = std::strlen(text);
  if (length == 0) return DeviceResult::Success();
  if (!open_) return DeviceResult::Failure(Reason::kNoPort);
  const size_t written =
      device_.Write(reinterpret_cast<const uint8_t*>(text), length, WriteTimeoutMs(length, baudRate_));
  return written == length ? DeviceResult::Success() : DeviceResult::Failure(Reason::kLineFailure);
}

DeviceResult SerialLink::Read(uint8_t* buffer, int count, int timeoutSeconds) {
  if (!open_) return DeviceResult::Failure(Reason::kNoPort);
  // A negative count would reach the driver as a huge length: refused before any read.
  if (count < 0) return DeviceResult::Failure(Reason::kInternal);
  // A zero constant means "no total limit" to the Windows driver and a negative one weeks; a
  // read must never hang, so both become an immediate time-out.
  constexpr int kLongestSeconds = static_cast<int>(UINT32_MAX / 1000u);
  const uint32_t totalMs =
      timeoutSeconds > 0 ? static_cast<uint32_t>(std::min(timeoutSeconds, kLongestSeconds)) * 1000u : 0u;
  if (stop_.stop_requested()) return kStopped;
  const size_t wanted = static_cast<size_t>(count);
  if (device_.Read(buffer, wanted, ReadTimeouts{kByteGapMs, totalMs}, stop_) == wanted) return DeviceResult::Success();
  // A read that the stop ended would otherwise pass for silence.
  if (stop_.stop_requested()) return kStopped;
  return DeviceResult::Failure(device_.Broken() ? Reason::kLineFailure : Reason::kNoAnswer);
}

DeviceResult SerialLink::ReadByte(uint8_t* byte, int tries) {
  if (open_ && stop_.stop_requested()) return kStopped;
  DeviceResult last = DeviceResult::Failure(open_ ? Reason::kNoAnswer : Reason::kNoPort);
  for (int attempt = 0; attempt < tries; ++attempt) {
    last = Read(byte, 1, kSecondsPerTry);
    if (last.Succeeded() || last.Why() != Reason::kNoAnswer) return last;
  }
  return last;
}

void SerialLink::Close() {
  if (!open_) return;
  device_.Close();
  open_ = false;
}

}  // namespace torvadex
