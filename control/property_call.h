#pragma once

#include <windows.h>
#include <oaidl.h>

#include "win/unique_variant.h"

namespace torvadex {

// The two property calls scripts make all the time, which the control serves without the type
// information: a read (DISPATCH_PROPERTYGET, alone or with DISPATCH_METHOD as VBScript reads,
// and no argument) and a write (DISPATCH_PROPERTYPUT alone, one value named
// DISPID_PROPERTYPUT). Every other shape, and every error it has, stays the type information's.
bool IsPlainGet(WORD flags, const DISPPARAMS* params);
bool IsPlainPut(WORD flags, const DISPPARAMS* params);

// A put's value as the member's declared type, converted as the type information converts it:
// the caller's own value when it has that type, else VariantChangeType's. A value that can't be
// used is left to the type information, which then gives its own error, argument index and
// exception information: one the conversion refuses, and one whose conversion would call out
// (an object's default value, an array, a record, a VARIANT by reference), which must be
// asked only once.
class PutValue {
 public:
  PutValue(const VARIANT& given, VARTYPE type);
  PutValue(const PutValue&) = delete;
  PutValue& operator=(const PutValue&) = delete;

  bool Usable() const { return value_ != nullptr; }
  short Number() const { return value_->iVal; }
  BSTR Text() const { return value_->bstrVal; }

 private:
  UniqueVariant converted_;
  const VARIANT* value_ = nullptr;  // the given or the converted value, null when not usable
};

}  // namespace torvadex
