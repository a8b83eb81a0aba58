/*
 * Copies strings in and out of one property, with replacement going through Clear so that the old
 * text is wiped before it is freed.
 */
#include "control/text_property.h"

#include <cwchar>

#include "crypto/secure_wipe.h"

namespace torvadex {

HRESULT TextProperty::Get(BSTR* result) const {
  if (result == nullptr) return E_POINTER;
  *result = SysAllocStringLen(text_.get(), text_.length());
  return S_OK;
}

HRESULT TextProperty::Put(const OLECHAR* text) {
  if (text == nullptr) {
    Clear();
    return S_OK;
  }
  // The copy exists before Store clears the old string, so text may point into that string.
  Store(UniqueBstr(SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)))));
  return S_OK;
}

void TextProperty::Store(UniqueBstr text) {
  Clear();
  text_ = std::move(text);
}

void TextProperty::Clear() {
  // Counted in bytes: 8 characters are 16 bytes.
  if (text_) SecureWipe(text_.get(), SysStringByteLen(text_.get()));
  text_.reset();
}

}  // namespace torvadex
