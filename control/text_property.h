#pragma once

#include "control/unique_bstr.h"

namespace torvadex {

// One text property of the control. It owns its string alone: a put stores a private copy, a get
// hands out a new copy, and every string it lets go of is overwritten first, because these
// properties carry master keys, working keys, PINs and account numbers.
class TextProperty {
 public:
  TextProperty() = default;
  ~TextProperty() { Clear(); }
  TextProperty(const TextProperty&) = delete;
  TextProperty& operator=(const TextProperty&) = delete;

  // E_POINTER for a null out-pointer; otherwise S_OK with a new copy (null when memory ran out).
  HRESULT Get(BSTR* result) const;

  // Keeps the characters before the first NUL; a null text, or no memory for the copy, leaves
  // the property empty. Always S_OK.
  HRESULT Put(const OLECHAR* text);

  // Replaces the stored string by one the caller made (a null one empties the property).
  void Store(UniqueBstr text);

  void Clear();

  // The stored characters, or null when the property is empty.
  const OLECHAR* Text() const { return text_.get(); }

 private:
  UniqueBstr text_;
};

}  // namespace torvadex
