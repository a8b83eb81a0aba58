/*
 * Implements a class object that makes objects through a creator function and ties its own
 * reference count to the module's lock count. It starts with the cache's single reference, so a
 * factory nobody else holds doesn't keep the module loaded. LockServer moves the module's lock
 * count without touching the reference count.
 */
#include "server/pad_control_factory.h"

#include <memory>
#include <new>

#include "server/server_module.h"

namespace torvadex {
namespace {

// The count at which only the module's cache holds the class object.
constexpr ULONG kCacheOnly = 1;

}  // namespace

HRESULT PadControlFactory::Create(ObjectCreator createObject, IUnknown** result) {
  *result = nullptr;
  std::unique_ptr<PadControlFactory> factory(new (std::nothrow) PadControlFactory(createObject));
  if (!factory) return E_OUTOFMEMORY;
  *result = factory.release();
  return S_OK;
}

HRESULT PadControlFactory::QueryInterface(REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  *result = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG PadControlFactory::AddRef() {
  std::lock_guard<std::mutex> guard(countLock_);
  const ULONG count = ++references_;
  // One lock unit covers all outside references together: going from 1 to 2 takes it, 2 to 3 takes
  // no more, and the fall back to 1 in Release returns it.
  if (count == kCacheOnly + 1) ServerModule::Instance().Lock();
  return count;
}

ULONG PadControlFactory::Release() {
  ULONG count = 0;
  {
    std::lock_guard<std::mutex> guard(countLock_);
    count = --references_;
    if (count == kCacheOnly) ServerModule::Instance().Unlock();
  }
  // The guard's scope has ended by now, because deleting the object destroys the mutex too.
  if (count == 0) std::unique_ptr<PadControlFactory> last(this);
  return count;
}

HRESULT PadControlFactory::CreateInstance(IUnknown* outer, REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return createObject_(outer, iid, result);
}

HRESULT PadControlFactory::LockServer(BOOL lock) {
  if (lock) {
    ServerModule::Instance().Lock();
  } else {
    ServerModule::Instance().Unlock();
  }
  return S_OK;
}

}  // namespace torvadex
