#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "server/object_map_entry.h"

namespace torvadex {

// Module-wide state, one per process from load to unload: the module handle, the object map,
// the lock count that DllCanUnloadNow reads, the two process-wide locks and the clean-up list
// run at unload. Nothing else in the component is global.
class ServerModule {
 public:
  static ServerModule& Instance();

  void Attach(HINSTANCE module, std::span<ObjectMapEntry> objectMap = {});  // process attach
  // Process detach: releases the cached class objects, then runs the clean-up list, most
  // recent first.
  void Detach();

  HINSTANCE Handle() const { return module_; }
  std::span<ObjectMapEntry> ObjectMap() const { return objectMap_; }

  void Lock() { ++lockCount_; }
  void Unlock() { --lockCount_; }
  LONG LockCount() const { return lockCount_.load(); }

  // The class object of the map entry for clsid, made on first demand, asked for iid.
  // CLASS_E_CLASSNOTAVAILABLE for a class the map doesn't hold; null in *result on any failure.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** result);

  // Guards the one-time creation of the cached class object.
  std::mutex& ClassObjectLock() { return classObjectLock_; }
  // Guards the loading of the type information and the clean-up list.
  std::mutex& TypeInfoLock() { return typeInfoLock_; }

  // Adds an action for unload. The caller holds TypeInfoLock().
  void AddCleanup(std::function<void()> action) { cleanups_.push_back(std::move(action)); }

 private:
  ServerModule() = default;

  // The entry's class object, made now under the class-object lock if nobody made it first.
  HRESULT CachedClassObject(ObjectMapEntry& entry, IUnknown** classObject);

  HINSTANCE module_ = nullptr;
  std::span<ObjectMapEntry> objectMap_;
  std::atomic<LONG> lockCount_{0};
  std::mutex classObjectLock_;
  std::mutex typeInfoLock_;
  std::vector<std::function<void()>> cleanups_;
};

}  // namespace torvadex
