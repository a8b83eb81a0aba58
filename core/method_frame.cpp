#include "core/method_frame.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "secret/secure_wipe.h"

namespace torvadex::core {
namespace {

bool Convert(const std::function<bool(std::string_view, SecretText&)>& conversion, std::string_view from,
             SecretText& to) {
  try {
    if (!conversion) {
      to.Assign(from);
      return true;
    }
    return conversion(from, to);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

void MethodFrame::Begin(std::span<const Text> consumed, std::span<const Delivery> delivered) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  numbers_ = object_.numbers_;
  std::snprintf(portName_.data(), portName_.size(), "COM%d", static_cast<int>(Number(Number::iComPort)));
  for (size_t i = 0; i < consumed.size(); ++i) {
    SecretText& property = object_.texts_[static_cast<size_t>(consumed[i])];
    if (!Convert(object_.codec_.toDevice, property.View(), inputs_[i])) prepared_ = false;
    property.Clear();  // the property reads empty from here on, whatever the outcome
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

bool MethodFrame::PortAllowed() const {
  return !object_.portAllowed_ || object_.portAllowed_(Number(Number::iComPort));
}

MethodOutcome MethodFrame::Publish(int result) {
  std::array<SecretText, kMaxResults> texts;
  bool delivered = result != kOperationFailed;
  for (size_t i = 0; delivered && i < kMaxResults; ++i) {
    Result& area = results_[i];
    if (!area.property) continue;
    area.area[area.size - 1] = '\0';
    delivered = Convert(object_.codec_.fromDevice, std::string_view(area.area.data()), texts[i]);
  }

  const std::lock_guard<std::mutex> held(object_.lock_);
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = delivered ? kStatusOk : kStatusFailed;
  if (!delivered) return MethodOutcome::kExchanged;
  for (size_t i = 0; i < kMaxResults; ++i) {
    Result& area = results_[i];
    if (!area.property) continue;
    // The replaced text goes to the frame's copy, which wipes it.
    object_.texts_[static_cast<size_t>(*area.property)].Swap(texts[i]);
    if (area.length) {
      object_.numbers_[static_cast<size_t>(*area.length)] = static_cast<int16_t>(std::string_view(area.area.data()).size());
    }
  }
  return MethodOutcome::kExchanged;
}

MethodOutcome MethodFrame::Refuse(MethodOutcome why) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = kStatusFailed;
  return why;
}

}  // namespace torvadex::core
