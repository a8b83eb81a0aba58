#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace torvadex {

// Makes an object of the class: a plain one asked for iid, or with an outer object the inner
// IUnknown of an aggregated one. Null in *result on failure.
using ObjectCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** result);
// Makes the class object that hands out objects through `createObject`, with one reference.
using ClassObjectCreator = HRESULT (*)(ObjectCreator createObject, IUnknown** result);

// One creatable class of the module: what DllGetClassObject hands out for its CLSID and what
// DllRegisterServer writes for it.
struct ObjectMapEntry {
  const CLSID& clsid;
  WORD registryResource;  // resource of type "REGISTRY" holding the registration script
  ClassObjectCreator createClassObject;
  ObjectCreator createObject;
  // Made on first demand and kept, with this one reference, until the module unloads. Read
  // outside the class-object lock, so it is published atomically.
  std::atomic<IUnknown*> classObject = nullptr;
};

}  // namespace torvadex
