#include "control/method_frame.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"

namespace torvadex {
namespace {

constexpr int kOperationFailed = -1;

}  // namespace

MethodFrame::MethodFrame(short comPort, short& status, SerialDeviceFactory makeDevice, bool permitted)
    : status_(status), makeDevice_(makeDevice), permitted_(permitted) {
  std::snprintf(portName_.data(), portName_.size(), "COM%d", static_cast<int>(comPort));
}

MethodFrame::~MethodFrame() {
  for (size_t i = 0; i < inputCount_; ++i) {
    inputs_[i].text.Clear();
    inputs_[i].property->Clear();
  }
  // Result areas may hold a PIN.
  for (Result& result : results_) SecureWipe(result.area.data(), result.area.size());
  SecureWipe(overflow_.area.data(), overflow_.area.size());
}

const char* MethodFrame::Consume(TextProperty& property) {
  if (inputCount_ == kMaxTexts) {
    // The property is still emptied, as it would be after any outcome.
    property.Clear();
    error_ = E_UNEXPECTED;
    return "";
  }
  Input& input = inputs_[inputCount_++];
  input.property = &property;
  const HRESULT converted = input.text.Assign(property.Text());
  if (FAILED(converted) && SUCCEEDED(error_)) error_ = converted;
  return input.text.Get();
}

char* MethodFrame::Deliver(TextProperty& property, size_t size, short* length) {
  if (resultCount_ == kMaxResults || size == 0 || size > kLargestArea) {
    error_ = E_UNEXPECTED;
    return overflow_.area.data();
  }
  Result& result = results_[resultCount_++];
  result.property = &property;
  result.length = length;
  result.size = size;
  return result.area.data();
}

HRESULT MethodFrame::MakeDevice(std::unique_ptr<SerialDevice>& serial) const {
  try {
    serial = makeDevice_();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return serial ? S_OK : E_OUTOFMEMORY;
}

void MethodFrame::Complete(int result) {
  if (result == kOperationFailed) {
    status_ = STATUS_FAILED;
    return;
  }
  status_ = STATUS_OK;
  for (size_t i = 0; i < resultCount_; ++i) {
    Result& delivered = results_[i];
    // An operation writes within its area; the last byte stays a terminator regardless.
    delivered.area[delivered.size - 1] = '\0';
    delivered.property->Store(AnsiToBstr(delivered.area.data()));
    if (delivered.length != nullptr) {
      *delivered.length = static_cast<short>(std::strlen(delivered.area.data()));
    }
  }
}

}  // namespace torvadex
