// The module's entry point and its four exports.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "control/pad_control.h"
#include "server/module_registration.h"
#include "server/pad_control_factory.h"
#include "server/resource_ids.h"
#include "server/server_module.h"
#include "torvadex_h.h"

namespace {

using torvadex::ObjectMapEntry;
using torvadex::ServerModule;

// Has the ObjectCreator signature, so the map entry can hold it and pass it to the class object's
// creator.
HRESULT CreatePadControl(IUnknown* outer, REFIID iid, void** result) {
  return torvadex::PadControl::CreateInstance(outer, iid, result);
}

// The module's one creatable class. Its cached class object lives here, in the map entry.
ObjectMapEntry objectMap[] = {
    {CLSID_vadex, TORVADEX_REGISTRY_RESOURCE, &torvadex::PadControlFactory::Create, &CreatePadControl},
};

}  // namespace

// The handle and map are attached at load, before COM can call an export. Thread notifications are
// turned off because only process attach and detach are handled here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ServerModule::Instance().Attach(instance, objectMap);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    ServerModule::Instance().Detach();
  }
  return TRUE;
}

// S_FALSE keeps the DLL loaded while the lock count is not zero; unloading it then would take away
// code still in use.
STDAPI DllCanUnloadNow() { return ServerModule::Instance().LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* result) {
  return ServerModule::Instance().GetClassObject(clsid, iid, result);
}

// Works on the handle and map held by the module, so DllMain must have attached them first.
STDAPI DllRegisterServer() {
  ServerModule& module = ServerModule::Instance();
  return torvadex::RegisterServer(module.Handle(), module.ObjectMap());
}

// Gives S_OK even when an entry could not be removed, since UnregisterServer drops the result of
// each step.
STDAPI DllUnregisterServer() {
  ServerModule& module = ServerModule::Instance();
  return torvadex::UnregisterServer(module.Handle(), module.ObjectMap());
}
