#include "control/method_frame.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/secure_wipe.h"

namespace torvadex {
namespace {

void WipeAndFree(UniqueBstr& text) {
  if (text) SecureWipe(text.get(), SysStringByteLen(text.get()));
  text.reset();
}

}  // namespace

MethodFrame::MethodFrame(const MethodContext& context)
    : lock_(context.properties),
      comPort_(context.comPort),
      status_(context.status),
      makeDevice_(context.makeDevice),
      permits_(context.permits) {
  std::snprintf(portName_.data(), portName_.size(), "COM%d", static_cast<int>(comPort_));
}

MethodFrame::~MethodFrame() {
  for (AnsiText& input : inputs_) input.Clear();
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
  AnsiText& input = inputs_[inputCount_++];
  const HRESULT converted = input.Assign(property.Text());
  property.Clear();
  if (FAILED(converted) && SUCCEEDED(error_)) error_ = converted;
  return input.Get();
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
  // Every result text is converted before any is stored: the results stay as they were unless
  // all of them can be delivered.
  std::array<UniqueBstr, kMaxResults> texts;
  bool delivered = result != kOperationFailed;
  for (size_t i = 0; delivered && i < resultCount_; ++i) {
    Result& area = results_[i];
    // An operation writes within its area; the last byte stays a terminator regardless.
    area.area[area.size - 1] = '\0';
    texts[i] = AnsiToBstr(area.area.data());
    delivered = static_cast<bool>(texts[i]);
  }

  lock_.lock();
  if (!delivered) {
    status_ = STATUS_FAILED;
    for (UniqueBstr& text : texts) WipeAndFree(text);
    return;
  }
  status_ = STATUS_OK;
  for (size_t i = 0; i < resultCount_; ++i) {
    Result& area = results_[i];
    area.property->Store(std::move(texts[i]));
    if (area.length != nullptr) *area.length = static_cast<short>(std::strlen(area.area.data()));
  }
}

}  // namespace torvadex
