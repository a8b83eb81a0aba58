// The module's entry point and its four exports.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "control/pad_control.h"
#include "module/resource_ids.h"
#include "server/module_registration.h"
#include "server/pad_control_factory.h"
#include "server/server_module.h"
#include "torvadex_h.h"

namespace {

using torvadex::ObjectMapEntry;
using torvadex::ServerModule;

HRESULT CreatePadControl(IUnknown* outer, REFIID iid, void** result) {
  return torvadex::PadControl::CreateInstance(outer, iid, result);
}

// The module's one creatable class. Its cached class object lives here, in the map entry.
ObjectMapEntry objectMap[] = {
    {CLSID_vadex, TORVADEX_REGISTRY_RESOURCE, &torvadex::PadControlFactory::Create, &CreatePadControl},
};

}  // namespace

// Runs under the loader lock: nothing here may wait. A non-null `reserved` at detach means the
// process is ending, other threads are already gone (perhaps holding a lock) and COM may be torn
// down, so nothing is released then; the system takes back the memory.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ServerModule::Instance().Attach(instance, objectMap);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    ServerModule::Instance().Detach();
  }
  return TRUE;
}

STDAPI DllCanUnloadNow() { return ServerModule::Instance().LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* result) {
  return ServerModule::Instance().GetClassObject(clsid, iid, result);
}

STDAPI DllRegisterServer() {
  ServerModule& module = ServerModule::Instance();
  return torvadex::RegisterServer(module.Handle(), module.ObjectMap());
}

STDAPI DllUnregisterServer() {
  ServerModule& module = ServerModule::Instance();
  return torvadex::UnregisterServer(module.Handle(), module.ObjectMap());
}
