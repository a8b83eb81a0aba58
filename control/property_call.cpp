#include "control/property_call.h"

namespace torvadex {
namespace {

constexpr UINT kOneValue = 1;

// Values whose conversion reads only the VARIANT itself, or what its reference points at.
bool ConvertsOnItsOwn(VARTYPE type) {
  switch (type & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsPlainGet(WORD flags, const DISPPARAMS* params) {
  return (flags == DISPATCH_PROPERTYGET || flags == (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) && params != nullptr &&
         params->cArgs == 0 && params->cNamedArgs == 0;
}

bool IsPlainPut(WORD flags, const DISPPARAMS* params) {
  return flags == DISPATCH_PROPERTYPUT && params != nullptr && params->cArgs == kOneValue &&
         params->cNamedArgs == kOneValue && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

PutValue::PutValue(const VARIANT& given, VARTYPE type) {
  if (given.vt == type) {
    value_ = &given;
    return;
  }
  if (!ConvertsOnItsOwn(given.vt)) return;
  // VariantChangeType only reads its source, whatever its signature says.
  VARIANT* source = const_cast<VARIANT*>(&given);
  if (SUCCEEDED(VariantChangeType(converted_.put(), source, 0, type))) value_ = converted_.get();
}

}  // namespace torvadex
