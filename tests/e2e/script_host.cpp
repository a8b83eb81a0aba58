// A script host of the kind a browser is, cut down to what a page needs: it creates the control
// itself, as a page's object element has it made, asks the control to be safe for scripting
// before any script may touch it, and refuses to run the script when the control declines. The
// script is JScript run through the engine's IActiveScript and IActiveScriptParse, with the
// control as the named item "pad", and its function main(port) gives the exit code.
//
// usage: script_host.exe [--untrusted-data] <script file> <COM port number>
// Exit code: main's result; or 1 a script error, 2 bad usage, 3 the control declined to be
// scripted, 4 the host could not be set up.
#include <windows.h>
#include <activscp.h>
#include <objsafe.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "control/com_ptr.h"
#include "control/unique_bstr.h"
#include "torvadex_h.h"

namespace {

using torvadex::ComPtr;
using torvadex::UniqueBstr;

constexpr int SCRIPT_FAILED = 1;
constexpr int BAD_USAGE = 2;
constexpr int DECLINED = 3;
constexpr int SETUP_FAILED = 4;
constexpr wchar_t ITEM_NAME[] = L"pad";
constexpr wchar_t ENGINE[] = L"JScript";

class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Entered() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

// The host's side of the engine. It lives on main's stack and outlives the engine, which is
// closed and released before it; the count is kept only because COM asks for it.
class ScriptSite final : public IActiveScriptSite {
 public:
  explicit ScriptSite(IUnknown* control) : control_(control) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IActiveScriptSite)) return E_NOINTERFACE;
    *result = static_cast<IActiveScriptSite*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** type) override {
    if (item != nullptr) *item = nullptr;
    if (type != nullptr) *type = nullptr;
    if (std::wcscmp(name, ITEM_NAME) != 0) return TYPE_E_ELEMENTNOTFOUND;
    if ((mask & SCRIPTINFO_IUNKNOWN) != 0) {
      *item = control_;
      control_->AddRef();
    }
    if ((mask & SCRIPTINFO_ITYPEINFO) != 0) return ClassTypeInfo(type);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
    failed_ = true;
    EXCEPINFO exception{};
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetExceptionInfo(&exception);
    error->GetSourcePosition(&context, &line, &column);
    UniqueBstr source(exception.bstrSource);
    UniqueBstr description(exception.bstrDescription);
    UniqueBstr help(exception.bstrHelpFile);
    std::fwprintf(stderr, L"script error %08lx at line %lu: %ls\n", static_cast<unsigned long>(exception.scode),
                  line + 1, description ? description.get() : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

  bool Failed() const { return failed_; }

 private:
  // The coclass's description, as a browser finds it for an object element.
  static HRESULT ClassTypeInfo(ITypeInfo** type) {
    ComPtr<ITypeLib> library;
    const HRESULT loaded = LoadRegTypeLib(LIBID_TORVADEXLib, 1, 0, LOCALE_NEUTRAL, library.put());
    if (FAILED(loaded)) return loaded;
    return library->GetTypeInfoOfGuid(CLSID_vadex, type);
  }

  IUnknown* control_;
  ULONG references_ = 1;
  bool failed_ = false;
};

// What a browser asks of a control before a page's script may call it. Data safety is asked
// too when the page would initialise the control from its own parameters.
bool MakeSafeForScripting(IUnknown* control, bool untrustedData) {
  ComPtr<IObjectSafety> safety;
  if (FAILED(control->QueryInterface(IID_IObjectSafety, safety.put_void()))) return false;
  DWORD wanted = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  if (untrustedData) wanted |= INTERFACESAFE_FOR_UNTRUSTED_DATA;
  return SUCCEEDED(safety->SetInterfaceSafetyOptions(IID_IDispatch, wanted, wanted));
}

bool ReadScript(const char* file, std::wstring& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  text.assign(length, L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return true;
}

int RunScript(IUnknown* control, const std::wstring& script, int comPort) {
  CLSID engineClass{};
  ComPtr<IActiveScript> engine;
  ComPtr<IActiveScriptParse> parser;
  if (FAILED(CLSIDFromProgID(ENGINE, &engineClass)) ||
      FAILED(CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, engine.put_void())) ||
      FAILED(engine->QueryInterface(__uuidof(IActiveScriptParse), parser.put_void()))) {
    return SETUP_FAILED;
  }
  ScriptSite site(control);
  ScopedVariant result;
  const std::wstring call = L"main(" + std::to_wstring(comPort) + L")";
  const bool ran = SUCCEEDED(engine->SetScriptSite(&site)) && SUCCEEDED(parser->InitNew()) &&
                   SUCCEEDED(engine->AddNamedItem(ITEM_NAME, SCRIPTITEM_ISVISIBLE)) &&
                   SUCCEEDED(parser->ParseScriptText(script.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                                     nullptr)) &&
                   SUCCEEDED(engine->SetScriptState(SCRIPTSTATE_CONNECTED)) &&
                   SUCCEEDED(parser->ParseScriptText(call.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                                     SCRIPTTEXT_ISEXPRESSION, result.get(), nullptr));
  engine->Close();
  if (!ran || site.Failed()) return SCRIPT_FAILED;
  if (FAILED(VariantChangeType(result.get(), result.get(), 0, VT_I4))) return SCRIPT_FAILED;
  return result.get()->lVal;
}

}  // namespace

int main(int argc, char** argv) {
  const bool untrustedData = argc == 4 && std::strcmp(argv[1], "--untrusted-data") == 0;
  if (argc != 3 && !untrustedData) {
    std::fprintf(stderr, "usage: script_host.exe [--untrusted-data] <script file> <COM port number>\n");
    return BAD_USAGE;
  }
  const char* file = argv[argc - 2];
  const int comPort = std::atoi(argv[argc - 1]);

  std::wstring script;
  if (!ReadScript(file, script)) return SETUP_FAILED;
  ComApartment apartment;
  if (!apartment.Entered()) return SETUP_FAILED;
  ComPtr<IUnknown> control;
  if (FAILED(CoCreateInstance(CLSID_vadex, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void()))) {
    return SETUP_FAILED;
  }
  if (!MakeSafeForScripting(control.get(), untrustedData)) return DECLINED;
  return RunScript(control.get(), script, comPort);
}
