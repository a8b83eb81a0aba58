/*
 * Finds the map entry for a class, creates its class object on first request and caches it until
 * Detach. Attach has to come first: until then the map is empty and every class is reported as
 * unavailable.
 */
#include "server/server_module.h"

#include <algorithm>

#include "win/hresult.h"

namespace torvadex {

ServerModule& ServerModule::Instance() {
  static ServerModule module;
  return module;
}

void ServerModule::Attach(HINSTANCE module, std::span<ObjectMapEntry> objectMap) {
  module_ = module;
  objectMap_ = objectMap;
}

void ServerModule::Detach() {
  for (ObjectMapEntry& entry : objectMap_) {
    if (IUnknown* classObject = entry.classObject.exchange(nullptr)) classObject->Release();
  }
  // The actions run with this lock held, so none of them may take TypeInfoLock() itself.
  std::lock_guard<std::mutex> guard(typeInfoLock_);
  while (!cleanups_.empty()) {
    cleanups_.back()();
    cleanups_.pop_back();
  }
}

HRESULT ServerModule::CachedClassObject(ObjectMapEntry& entry, IUnknown** classObject) {
  *classObject = entry.classObject.load();
  if (*classObject != nullptr) return S_OK;
  // The second look, under the lock, catches a class object that another thread made while this
  // one waited.
  std::lock_guard<std::mutex> guard(classObjectLock_);
  *classObject = entry.classObject.load();
  if (*classObject != nullptr) return S_OK;
  TORVADEX_RETURN_IF_FAILED(entry.createClassObject(entry.createObject, classObject));
  entry.classObject.store(*classObject);
  return S_OK;
}

HRESULT ServerModule::GetClassObject(REFCLSID clsid, REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto entry = std::ranges::find_if(objectMap_, [&](const ObjectMapEntry& e) { return IsEqualCLSID(e.clsid, clsid); });
  if (entry == objectMap_.end()) return CLASS_E_CLASSNOTAVAILABLE;
  IUnknown* classObject = nullptr;
  TORVADEX_RETURN_IF_FAILED(CachedClassObject(*entry, &classObject));
  // The pointer is borrowed from the cache; QueryInterface adds the caller's own reference, so
  // nothing is released here.
  return classObject->QueryInterface(iid, result);
}

}  // namespace torvadex
