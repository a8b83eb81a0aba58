#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "crypto/secure_wipe.h"

namespace torvadex {

// Sole owner of one automation string; frees it when released. A null string is the empty one.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  explicit UniqueBstr(BSTR text) : text_(text) {}
  ~UniqueBstr() { reset(); }
  UniqueBstr(UniqueBstr&& other) noexcept : text_(other.release()) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;

  BSTR get() const { return text_; }
  UINT length() const { return SysStringLen(text_); }
  explicit operator bool() const { return text_ != nullptr; }

  // For out-parameters: frees the current string and exposes the slot.
  BSTR* put() {
    reset();
    return &text_;
  }

  BSTR release() { return std::exchange(text_, nullptr); }

  void reset(BSTR text = nullptr) {
    if (text_ != nullptr && text_ != text) SysFreeString(text_);
    text_ = text;
  }

 private:
  BSTR text_ = nullptr;
};

// Overwrites the string, which may hold a secret, and frees it.
inline void WipeAndReset(UniqueBstr& text) {
  if (text) SecureWipe(text.get(), SysStringByteLen(text.get()));
  text.reset();
}

}  // namespace torvadex
