#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/pad_object.h"
#include "win/unique_bstr.h"

namespace torvadex {

// An 8-bit copy, in the process's ANSI code page, of an automation text on its way to a device.
// The device side only ever sees zero-terminated 8-bit texts, so a text that holds a NUL is
// refused: cut there, it would reach the device as another text than the one given.
// The copy may be a key or an account number: it is overwritten when released.
class AnsiText {
 public:
  AnsiText() = default;
  ~AnsiText() { Clear(); }
  AnsiText(const AnsiText&) = delete;
  AnsiText& operator=(const AnsiText&) = delete;

  // Converts the characters. Characters the code page lacks become its default character.
  // E_INVALIDARG for a text that holds a NUL, E_OUTOFMEMORY, or the conversion's own error,
  // leaves the copy empty.
  HRESULT Assign(std::wstring_view text);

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
