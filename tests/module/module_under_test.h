#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "win/unique_handles.h"

namespace torvadex::testing {

// torvadex.dll of this build, loaded into the test process the way COM loads it, with its
// exports looked up by name.
class ModuleUnderTest {
 public:
  ModuleUnderTest();

  // The module file as the build wrote it, with a drive letter.
  static std::wstring File();

  bool Loaded() const;
  HMODULE Handle() const { return module_.get(); }

  HRESULT CanUnloadNow() const { return canUnloadNow_(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** result) const { return getClassObject_(clsid, iid, result); }
  HRESULT RegisterServer() const { return registerServer_(); }
  HRESULT UnregisterServer() const { return unregisterServer_(); }

 private:
  using NoArguments = HRESULT(STDAPICALLTYPE*)();
  using ClassObjectGetter = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

  UniqueModule module_;
  NoArguments canUnloadNow_ = nullptr;
  ClassObjectGetter getClassObject_ = nullptr;
  NoArguments registerServer_ = nullptr;
  NoArguments unregisterServer_ = nullptr;
};

// An export looked up by name or ordinal, as a plain address for comparisons.
void* ExportAddress(HMODULE module, const char* nameOrOrdinal);

}  // namespace torvadex::testing
