/*
 * Drives an automation object by member name through IDispatch: each put, get or call looks up its
 * DISPID afresh and then makes one Invoke. Put and PutText wrap their value in a VARIANT for
 * PutVariant, while Get and GetText unwrap what GetVariant filled in. A failing HRESULT ends the
 * program in Check, so callers get no error to handle. COM must be initialised on the thread
 * before the constructor runs.
 */
#include "bench/win32/control_client.h"

#include <oleauto.h>


#include "bench/win32/check_result.h"
#include "win/unique_bstr.h"

namespace torvadex::bench {
namespace {

constexpr wchar_t kProgId[] = L"Torvadex.vadex";

}  // namespace

ControlClient::ControlClient() {
  CLSID clsid;
  Check(CLSIDFromProgID(kProgId, &clsid), "CLSIDFromProgID (is torvadex.dll registered?)");
  Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, dispatch_.put_void()),
        "CoCreateInstance");
}

DISPID ControlClient::IdOf(const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  Check(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
  return id;
}

void ControlClient::PutVariant(const wchar_t* name, VARIANT& value) {
  // IDispatch requires the new value of a property put to be a named argument with this id.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  Check(dispatch_->Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr),
        "property put");
}

void ControlClient::Put(const wchar_t* name, short value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I2;
  argument.iVal = value;
  PutVariant(name, argument);
}

void ControlClient::PutText(const wchar_t* name, const wchar_t* value) {
  UniqueBstr text(SysAllocString(value));
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = text.get();  // still owned by text
  PutVariant(name, argument);
}

void ControlClient::GetVariant(const wchar_t* name, VARIANT& result) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Check(dispatch_->Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                          nullptr),
        "property get");
}

short ControlClient::Get(const wchar_t* name) {
  VARIANT result;
  VariantInit(&result);
  GetVariant(name, result);
  // Converts in place: a VT_I4 of 5 becomes a VT_I2 of 5, while 70000 overflows and ends the
  // program.
  Check(VariantChangeType(&result, &result, 0, VT_I2), "VariantChangeType");
  return result.iVal;
}

std::wstring ControlClient::GetText(const wchar_t* name) {
  VARIANT result;
  VariantInit(&result);
  GetVariant(name, result);
  // The length comes from the BSTR, so embedded nulls survive; a result of another type gives an
  // empty text.
  std::wstring text = result.vt == VT_BSTR ? std::wstring(result.bstrVal, SysStringLen(result.bstrVal)) : L"";
  VariantClear(&result);
  return text;
}

void ControlClient::Call(const wchar_t* name) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Check(dispatch_->Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                          nullptr),
        "method call");
}

}  // namespace torvadex::bench
