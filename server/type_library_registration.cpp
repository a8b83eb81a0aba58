/*
 * Loads a module's type library and registers it with the system or takes that registration back.
 * Both directions find the library through LoadModuleTypeLibrary, so unregistering has to happen
 * while the file can still be loaded.
 */
#include "server/type_library_registration.h"

#include <oleauto.h>

#include "server/type_library_paths.h"
#include "win/com_ptr.h"
#include "win/hresult.h"
#include "win/unique_handles.h"

namespace torvadex {
namespace {

constexpr wchar_t kAutomationLibrary[] = L"oleaut32.dll";
constexpr char kUnregisterFunction[] = "UnRegisterTypeLib";
using UnregisterFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

HRESULT LoadModuleTypeLibrary(const std::wstring& moduleFile, ComPtr<ITypeLib>& library, std::wstring& loadedFrom) {
  // Set before each attempt, so that on return it names the file tried last, which on success is
  // the one that loaded.
  loadedFrom = moduleFile;
  if (SUCCEEDED(LoadTypeLib(loadedFrom.c_str(), library.put()))) return S_OK;
  loadedFrom = TypeLibraryFileBeside(moduleFile);
  return LoadTypeLib(loadedFrom.c_str(), library.put());
}

}  // namespace

HRESULT RegisterTypeLibrary(const std::wstring& moduleFile) {
  ComPtr<ITypeLib> library;
  std::wstring file;
  TORVADEX_RETURN_IF_FAILED(LoadModuleTypeLibrary(moduleFile, library, file));
  std::wstring helpDirectory = DirectoryOf(file);
  return RegisterTypeLib(library.get(), file.data(), helpDirectory.data());
}

void UnregisterTypeLibrary(const std::wstring& moduleFile) {
  ComPtr<ITypeLib> library;
  std::wstring file;
  TLIBATTR* attributes = nullptr;
  if (FAILED(LoadModuleTypeLibrary(moduleFile, library, file)) || FAILED(library->GetLibAttr(&attributes))) return;
  // Copied because the attributes belong to the library and may not be read after ReleaseTLibAttr.
  const TLIBATTR identity = *attributes;
  library->ReleaseTLibAttr(attributes);

  // The function is looked up at run time, and where it is absent nothing happens. The handle
  // keeps the library loaded until the call below is over.
  UniqueModule automation(LoadLibraryW(kAutomationLibrary));
  if (!automation) return;
  // Through the generic function type, which converts to and from every other without warning.
  const auto unregister = reinterpret_cast<UnregisterFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(automation.get(), kUnregisterFunction)));
  if (unregister != nullptr) {
    unregister(identity.guid, identity.wMajorVerNum, identity.wMinorVerNum, identity.lcid, identity.syskind);
  }
}

}  // namespace torvadex
