#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

#include "control/property_table.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"

namespace torvadex {

// The type information of Ivadex, the names of its members and the properties the control
// dispatches itself, shared by every control of the process. It is loaded from the registered type library on first use, at most once, kept until
// the module unloads, and only read once published.
class TypeInfoCache {
 public:
  // The loaded cache (loading it now when nothing is loaded yet), or the loader's error. A failed
  // load leaves nothing behind, so the next call tries again.
  static HRESULT Acquire(LCID lcid, const TypeInfoCache** cache);

  ITypeInfo* TypeInfo() const { return typeInfo_.get(); }

  // Each name in turn: first the cached member names (ASCII letters compared without case), then
  // the type information's own lookup for anything else. The first failure ends the call; the
  // DISPIDs before it are filled in.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;

  // The cached names alone, without the type information's lookup behind them.
  bool FindCached(const OLECHAR* name, DISPID* id) const;

  const PropertyTable& Properties() const { return properties_; }

 private:
  struct Entry {
    UniqueBstr name;
    UINT length;
    DISPID id;
  };

  static HRESULT Load(LCID lcid, TypeInfoCache& cache);
  HRESULT LoadMembers();

  ComPtr<ITypeInfo> typeInfo_;
  std::vector<Entry> entries_;
  PropertyTable properties_;
};

}  // namespace torvadex
