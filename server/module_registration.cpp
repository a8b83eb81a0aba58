/*
 * Finds the module's file, runs each class's script with its UTF-8 path, then handles the type
 * library with the wide name. Registration carries the first failure through to its result and
 * skips the later steps, while removal goes on past failures.
 */
#include "server/module_registration.h"

#include <string>

#include "server/module_path.h"
#include "server/registry_resource.h"
#include "server/type_library_registration.h"

namespace torvadex {

HRESULT RegisterServer(HMODULE module, std::span<const ObjectMapEntry> objectMap) {
  std::wstring file;
  std::string path;
  HRESULT result = ModuleFileName(module, file);
  if (SUCCEEDED(result)) result = RegistrationPath(file, path);
  for (const ObjectMapEntry& entry : objectMap) {
    if (SUCCEEDED(result)) result = ApplyRegistryResource(module, entry.registryResource, path, RegistrarMode::kRegister);
  }
  return SUCCEEDED(result) ? RegisterTypeLibrary(file) : result;
}

HRESULT UnregisterServer(HMODULE module, std::span<const ObjectMapEntry> objectMap) {
  std::wstring file;
  std::string path;
  // Without the file name there is no path for the scripts and no type library to name, so nothing
  // is removed.
  if (FAILED(ModuleFileName(module, file))) return S_OK;
  RegistrationPath(file, path);
  for (const ObjectMapEntry& entry : objectMap) {
    ApplyRegistryResource(module, entry.registryResource, path, RegistrarMode::kUnregister);
  }
  UnregisterTypeLibrary(file);
  return S_OK;
}

}  // namespace torvadex
