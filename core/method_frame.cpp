#include "core/method_frame.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "secret/secure_wipe.h"

namespace torvadex::core {
namespace {

// Reason::kNone when the text converted; refused gives the reason of a conversion that failed.
Reason Convert(const std::function<bool(std::string_view, SecretText&)>& conversion, std::string_view from,
               SecretText& to, Reason refused) {
  try {
    if (!conversion) {
      to.Assign(from);
      return Reason::kNone;
    }
    return conversion(from, to) ? Reason::kNone : refused;
  } catch (const std::bad_alloc&) {
    return Reason::kInternal;
  }
}

}  // namespace

void MethodFrame::Begin(std::span<const Text> consumed, std::span<const Delivery> delivered) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  numbers_ = object_.numbers_;
  std::snprintf(portName_.data(), portName_.size(), "COM%d", static_cast<int>(Number(Number::iComPort)));
  for (size_t i = 0; i < consumed.size(); ++i) {
    SecretText& property = object_.texts_[static_cast<size_t>(consumed[i])];
    // A text the device's code page can't carry is refused like any input the control refuses.
    const Reason converted = Convert(object_.codec_.toDevice, property.View(), inputs_[i], Reason::kInputRefused);
    if (unprepared_ == Reason::kNone) unprepared_ = converted;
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

Permission MethodFrame::AskPortPolicy() const {
  if (!object_.portAllowed_) return true;
  try {
    return object_.portAllowed_(Number(Number::iComPort));
  } catch (const std::bad_alloc&) {
    return false;  // a policy that can't answer permits nothing
  }
}

MethodOutcome MethodFrame::Publish(const DeviceResult& result) {
  std::array<SecretText, kMaxResults> texts;
  Reason failure = result.Why();
  for (size_t i = 0; failure == Reason::kNone && i < kMaxResults; ++i) {
    Result& area = results_[i];
    if (!area.property) continue;
    area.area[area.size - 1] = '\0';
    failure = Convert(object_.codec_.fromDevice, std::string_view(area.area.data()), texts[i], Reason::kInternal);
  }

  const std::lock_guard<std::mutex> held(object_.lock_);
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = failure == Reason::kNone ? kStatusOk : kStatusFailed;
  object_.reason_ = static_cast<ReasonValue>(failure);
  if (failure != Reason::kNone) return MethodOutcome::kExchanged;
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

MethodOutcome MethodFrame::Refuse(MethodOutcome outcome, Reason why) {
  const std::lock_guard<std::mutex> held(object_.lock_);
  object_.numbers_[static_cast<size_t>(Number::iStatus)] = kStatusFailed;
  object_.reason_ = static_cast<ReasonValue>(why);
  return outcome;
}

}  // namespace torvadex::core
