/*
 * Answers the automation calls by handing them to the type information shared by the process.
 * GetTypeInfo, GetIDsOfNames and Invoke each acquire the cache first and return a loading error as
 * it stands. The lcid has an effect just in the call that loads the cache; later calls get what is
 * already there.
 */
#include "control/pad_control.h"
#include "control/type_info_cache.h"
#include "win/hresult.h"

// IDispatch: names and calls go through the type information of the registered library, so
// coercion and dispatch errors are the automation service's own.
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
  // The type information calls through the member table of Ivadex, so the pointer must be the
  // object's Ivadex part.
  return cache->TypeInfo()->Invoke(static_cast<Ivadex*>(this), id, flags, params, result, exception,
                                   argumentError);
}

}  // namespace torvadex
