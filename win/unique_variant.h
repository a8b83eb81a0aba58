#pragma once

#include <windows.h>
#include <oleauto.h>

namespace torvadex {

// Sole owner of one VARIANT and what it holds (a string, an object's reference, an array),
// cleared when the owner goes. Starts empty.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&value_); }
  ~UniqueVariant() { VariantClear(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  // For out-parameters: clears the current value and exposes the slot.
  VARIANT* put() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

}  // namespace torvadex
