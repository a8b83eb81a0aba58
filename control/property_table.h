#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace torvadex {

// A property of Ivadex as the control dispatches it itself: the portable object's member it
// reaches and which of its get and put the type information declares the plain way (a get of
// VT_I2 or VT_BSTR through a [retval] pointer, a put of one such value).
struct DirectProperty {
  enum class Kind : uint8_t { kNumber, kText, kReason };

  Kind kind;
  uint8_t member;  // the core::Number or core::Text enumerator; 0 for the reason
  bool gets;
  bool puts;

  // What VariantChangeType makes of a put's value: the type the member declares.
  VARTYPE Type() const { return kind == Kind::kText ? VT_BSTR : VT_I2; }
};

// The properties by DISPID, filled from the type information's own function descriptions, so
// that DISPIDs, types and the read-only member come from the IDL alone.
class PropertyTable {
 public:
  // One function of the interface: a property get or put of a member the portable object holds,
  // declared as that member's type, is entered; any other function is left to the type
  // information. E_OUTOFMEMORY when the table can't grow.
  HRESULT Describe(const FUNCDESC& function, std::wstring_view name);

  // The property of this DISPID, or null when the call is the type information's.
  const DirectProperty* Find(DISPID id) const {
    if (id < 0 || static_cast<size_t>(id) >= byDispid_.size()) return nullptr;
    const DirectProperty& found = byDispid_[static_cast<size_t>(id)];
    return found.gets || found.puts ? &found : nullptr;
  }

 private:
  std::vector<DirectProperty> byDispid_;  // an entry with neither get nor put is no property
};

}  // namespace torvadex
