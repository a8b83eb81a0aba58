#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "core/pad_object.h"
#include "win/unique_bstr.h"

namespace torvadex {

// An 8-bit copy, in the process's ANSI code page, of an automation text on its way to a device.
// The device side only ever sees zero-terminated 8-bit texts, so the copy ends at the first NUL.
// The copy may be a key or an account number: it is overwritten when released.
class AnsiText {
 public:
  AnsiText() = default;
  ~AnsiText() { Clear(); }
  AnsiText(const AnsiText&) = delete;
  AnsiText& operator=(const AnsiText&) = delete;

  // Converts the characters before the first NUL (a null text is the empty one). Characters the
  // code page lacks become its default character. E_OUTOFMEMORY, or the conversion's own error,
  // leaves the copy empty.
  HRESULT Assign(const OLECHAR* text);

  // Never null: an empty copy is the empty text.
  const char* Get() const { return bytes_ ? bytes_.get() : ""; }

  void Clear();

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

// A new automation string from the bytes before the terminator, read in the ANSI code page.
// Null when memory or the conversion fails.
UniqueBstr AnsiToBstr(const char* text);

// The object's texts, kept as UTF-8, to and from the devices' texts in the ANSI code page.
core::TextCodec AnsiCodec();

}  // namespace torvadex
