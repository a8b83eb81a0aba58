#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>
#include <mutex>

#include "server/object_map_entry.h"

namespace torvadex {

// The class object of coclass vadex. The module's cache holds one reference for the life of the
// module and that one alone never keeps the module loaded; every reference beyond it holds one
// unit of the module's lock count.
class PadControlFactory final : public IClassFactory {
 public:
  // A new class object with the cache's one reference; E_OUTOFMEMORY and null on failure.
  static HRESULT Create(ObjectCreator createObject, IUnknown** result);

  PadControlFactory(const PadControlFactory&) = delete;
  PadControlFactory& operator=(const PadControlFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // With an outer object only IUnknown may be asked for (CLASS_E_NOAGGREGATION otherwise). No
  // object survives a failure.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** result) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  explicit PadControlFactory(ObjectCreator createObject) : createObject_(createObject) {}
  ~PadControlFactory() = default;
  friend struct std::default_delete<PadControlFactory>;

  // The count and the module lock move together, so that a count of 2 always goes with a held
  // lock unit whichever threads add and release references.
  std::mutex countLock_;
  ULONG references_ = 1;
  const ObjectCreator createObject_;
};

}  // namespace torvadex
