#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/unique_handle.h"
#include "secret/secure_wipe.h"

namespace torvadex {

// Sole owner of one automation string; frees it when released. A null string is the empty one.
class UniqueBstr : public UniqueHandle<NullIsEmpty<BSTR, &SysFreeString>> {
 public:
  using UniqueHandle::UniqueHandle;

  UINT length() const { return SysStringLen(get()); }
};

// Overwrites the string, which may hold a secret, and frees it.
inline void WipeAndReset(UniqueBstr& text) {
  if (text) SecureWipe(text.get(), SysStringByteLen(text.get()));
  text.reset();
}

}  // namespace torvadex
