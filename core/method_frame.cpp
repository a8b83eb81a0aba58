#include "core/method_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"

namespace torvadex::core {
namespace {

constexpr int kOperationFailed = -1;

}  // namespace

void MethodFrame::Begin(std::span<const Text> consumed, std::span<const Delivery> delivered) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  numbers_ = object_.numbers_;
  const int16_t comPort = Number(Number::iComPort);
  std::snprintf(portName_.data(), portName_.size(), "COM%d", static_cast<int>(comPort));
  portRefused_ = object_.portAllowed_ && !object_.portAllowed_(comPort);
  for (size_t i = 0; i < consumed.size(); ++i) {
    inputs_[i] = std::move(object_.texts_[static_cast<size_t>(consumed[i])]);  // the property reads empty now
  }
  for (size_t i = 0; i < delivered.size(); ++i) {
    results_[i].property = delivered[i].property;
    results_[i].length = delivered[i].length;
    // Areas are the frame's own; the last byte stays a terminator whatever an operation wrote.
    results_[i].size = std::clamp<size_t>(delivered[i].size, 1, kLargestArea);
  }
}

MethodFrame::~MethodFrame() {
  // Result areas may hold a PIN; the inputs wipe themselves.
  for (Result& result : results_) SecureWipe(result.area.data(), result.area.size());
}

std::unique_ptr<SerialDevice> MethodFrame::MakeDevice() const {
  try {
    return object_.makeDevice_();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MethodOutcome MethodFrame::Publish(int result) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  if (result == kOperationFailed) {
    object_.numbers_[static_cast<size_t>(Number::iStatus)] = kStatusFailed;
    return MethodOutcome::kExchanged;
  }
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = kStatusOk;
  for (Result& delivered : results_) {
    if (!delivered.property) continue;
    delivered.area[delivered.size - 1] = '\0';
    const std::string_view text(delivered.area.data());
    object_.texts_[static_cast<size_t>(*delivered.property)].Assign(text);
    if (delivered.length) object_.numbers_[static_cast<size_t>(*delivered.length)] = static_cast<int16_t>(text.size());
  }
  return MethodOutcome::kExchanged;
}

MethodOutcome MethodFrame::Refuse(MethodOutcome why) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = kStatusFailed;
  return why;
}

}  // namespace torvadex::core
