#include "control/property_table.h"

#include <array>
#include <new>
#include <optional>

// windows.h brings the common dialogs' FindText macro; here the name is the portable object's.
#undef FindText
#include "core/members.h"

namespace torvadex {
namespace {

constexpr std::string_view kReasonName = "iReason";
// DISPIDs above this are no property of the interface (the inherited functions' start at
// 0x60000000): left to the type information rather than given a table that long.
constexpr DISPID kHighestPropertyDispid = 1023;

// Longer than any member's name, which are ASCII.
constexpr size_t kLongestName = 64;
using NameBuffer = std::array<char, kLongestName>;

// The name in the buffer, or empty when no member could have it.
std::string_view AsciiName(std::wstring_view name, NameBuffer& buffer) {
  if (name.size() > buffer.size()) return {};
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] >= 0x80) return {};
    buffer[i] = static_cast<char>(name[i]);
  }
  return std::string_view(buffer.data(), name.size());
}

std::optional<DirectProperty> MemberNamed(std::string_view name) {
  if (const auto number = core::FindNumber(name)) {
    return DirectProperty{DirectProperty::Kind::kNumber, static_cast<uint8_t>(*number), false, false};
  }
  if (const auto text = core::FindText(name)) {
    return DirectProperty{DirectProperty::Kind::kText, static_cast<uint8_t>(*text), false, false};
  }
  if (name == kReasonName) return DirectProperty{DirectProperty::Kind::kReason, 0, false, false};
  return std::nullopt;
}

// The one parameter's type when the function is a plain get (a [retval] pointer to it) or put.
std::optional<VARTYPE> PlainParameterType(const FUNCDESC& function) {
  if (function.cParams != 1 || function.cParamsOpt != 0 || function.elemdescFunc.tdesc.vt != VT_HRESULT) {
    return std::nullopt;
  }
  const ELEMDESC& parameter = function.lprgelemdescParam[0];
  const USHORT flags = parameter.paramdesc.wParamFlags;
  if (function.invkind == INVOKE_PROPERTYGET) {
    if ((flags & PARAMFLAG_FRETVAL) == 0 || parameter.tdesc.vt != VT_PTR) return std::nullopt;
    return parameter.tdesc.lptdesc->vt;
  }
  if (function.invkind == INVOKE_PROPERTYPUT) {
    if ((flags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT)) != 0) return std::nullopt;
    return parameter.tdesc.vt;
  }
  return std::nullopt;
}

}  // namespace

HRESULT PropertyTable::Describe(const FUNCDESC& function, std::wstring_view name) {
  if (function.memid < 0 || function.memid > kHighestPropertyDispid) return S_OK;
  const std::optional<VARTYPE> type = PlainParameterType(function);
  NameBuffer buffer;
  const std::string_view ascii = AsciiName(name, buffer);
  if (!type || ascii.empty()) return S_OK;
  const std::optional<DirectProperty> member = MemberNamed(ascii);
  if (!member || member->Type() != *type) return S_OK;

  const size_t index = static_cast<size_t>(function.memid);
  try {
    if (byDispid_.size() <= index) byDispid_.resize(index + 1, DirectProperty{});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A get and a put of one DISPID share its name, so both reach the same member.
  DirectProperty& entry = byDispid_[index];
  const bool gets = entry.gets || function.invkind == INVOKE_PROPERTYGET;
  // The portable object keeps the reason itself: nothing a script writes reaches it.
  const bool puts = entry.puts || (function.invkind == INVOKE_PROPERTYPUT && member->kind != DirectProperty::Kind::kReason);
  entry = *member;
  entry.gets = gets;
  entry.puts = puts;
  return S_OK;
}

}  // namespace torvadex
