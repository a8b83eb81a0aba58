#include <string_view>
#include <new>

#include "control/pad_control.h"
#include "control/utf8_text.h"

// The members' edge: automation strings to and from the object's UTF-8 texts, and a method's
// outcome as an HRESULT.
namespace torvadex {

HRESULT PadControl::GetText(core::Text text, BSTR* result) const {
  if (result == nullptr) return E_POINTER;
  // Converted under the property lock, straight from the object's text: no copy to wipe.
  *result = core_.Read(text, [](std::string_view value) { return BstrFromUtf8(value); }).release();
  return S_OK;
}

HRESULT PadControl::PutText(core::Text text, BSTR value) {
  const std::wstring_view characters(value, SysStringLen(value));
  if (characters.find(L'\0') != std::wstring_view::npos) return E_INVALIDARG;
  try {
    core_.Put(text, SecretUtf8FromWide(characters));
  } catch (const std::bad_alloc&) {
    core_.Put(text, SecretText());
  }
  return S_OK;
}

HRESULT PadControl::get_iReason(short* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = core_.LastReason();
  return S_OK;
}

HRESULT PadControl::CallMethod(core::Method method) {
  return core_.Call(method) == core::MethodOutcome::kNotPrepared ? E_OUTOFMEMORY : S_OK;
}

}  // namespace torvadex
