#include "control/pad_control.h"
#include "control/property_call.h"
#include "control/property_table.h"
#include "control/type_info_cache.h"
#include "win/hresult.h"

// IDispatch: names and calls go through the type information of the registered library, so
// coercion and dispatch errors are the automation service's own. Only the plain property puts
// and gets, a script's everyday calls, skip its general path: they take the same conversion
// and leave every value they can't use, and so every error, to it.
namespace torvadex {

HRESULT PadControl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT PadControl::GetTypeInfo(UINT, LCID lcid, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  const TypeInfoCache* cache = nullptr;
  TORVADEX_RETURN_IF_FAILED(TypeInfoCache::Acquire(lcid, &cache));
  *info = cache->TypeInfo();
  (*info)->AddRef();
  return S_OK;
}

HRESULT PadControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  const TypeInfoCache* cache = nullptr;
  TORVADEX_RETURN_IF_FAILED(TypeInfoCache::Acquire(lcid, &cache));
  return cache->GetIDsOfNames(names, count, ids);
}

HRESULT PadControl::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) {
  const TypeInfoCache* cache = nullptr;
  TORVADEX_RETURN_IF_FAILED(TypeInfoCache::Acquire(lcid, &cache));
  if (const DirectProperty* property = cache->Properties().Find(id)) {
    if (property->gets && IsPlainGet(flags, params)) {
      GetDirectly(*property, result);
      return S_OK;
    }
    if (property->puts && IsPlainPut(flags, params) && PutDirectly(*property, params->rgvarg[0])) return S_OK;
  }
  return cache->TypeInfo()->Invoke(static_cast<Ivadex*>(this), id, flags, params, result, exception,
                                   argumentError);
}

void PadControl::GetDirectly(const DirectProperty& property, VARIANT* result) const {
  // The type library's get also writes over whatever the caller left in the result.
  if (result == nullptr) return;
  switch (property.kind) {
    case DirectProperty::Kind::kNumber:
      result->vt = VT_I2;
      result->iVal = core_.Get(static_cast<core::Number>(property.member));
      return;
    case DirectProperty::Kind::kText:
      result->vt = VT_BSTR;
      GetText(static_cast<core::Text>(property.member), &result->bstrVal);
      return;
    case DirectProperty::Kind::kReason:
      result->vt = VT_I2;
      result->iVal = core_.LastReason();
      return;
  }
}

bool PadControl::PutDirectly(const DirectProperty& property, const VARIANT& value) {
  const PutValue put(value, property.Type());
  if (!put.Usable()) return false;
  switch (property.kind) {
    case DirectProperty::Kind::kNumber:
      PutNumber(static_cast<core::Number>(property.member), put.Number());
      return true;
    case DirectProperty::Kind::kText:
      // A text the member refuses leaves the property as it was: the type library's path then
      // gives the refusal in its own form.
      return SUCCEEDED(PutText(static_cast<core::Text>(property.member), put.Text()));
    case DirectProperty::Kind::kReason:
      return false;
  }
  return false;
}

}  // namespace torvadex
