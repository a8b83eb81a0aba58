#include "bench/win32/script_loop.h"

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "bench/win32/check_result.h"
#include "win/unique_variant.h"

namespace torvadex::bench {
namespace {

constexpr wchar_t kItemName[] = L"pad";

}  // namespace

// The host's side of the engine: the named item, and an end to the program at a script error.
class ScriptLoop::Site final : public IActiveScriptSite {
 public:
  explicit Site(IUnknown* pad) : pad_(pad) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IActiveScriptSite)) return E_NOINTERFACE;
    *result = static_cast<IActiveScriptSite*>(this);
    return S_OK;
  }
  // Owned by the loop, which outlives the engine.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** type) override {
    if (item != nullptr) *item = nullptr;
    if (type != nullptr) *type = nullptr;
    if (std::wcscmp(name, kItemName) != 0 || (mask & SCRIPTINFO_IUNKNOWN) == 0) return TYPE_E_ELEMENTNOTFOUND;
    *item = pad_;
    pad_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
    EXCEPINFO exception{};
    error->GetExceptionInfo(&exception);
    std::fwprintf(stderr, L"script error %08lx: %ls\n", static_cast<unsigned long>(exception.scode),
                  exception.bstrDescription != nullptr ? exception.bstrDescription : L"");
    std::exit(1);
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

 private:
  IUnknown* pad_;
};

ScriptLoop::ScriptLoop(IUnknown* pad, const wchar_t* script) : site_(std::make_unique<Site>(pad)) {
  CLSID engineClass{};
  Check(CLSIDFromProgID(L"JScript", &engineClass), "CLSIDFromProgID(JScript)");
  Check(CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, engine_.put_void()),
        "the JScript engine");
  Check(engine_->QueryInterface(__uuidof(IActiveScriptParse), parser_.put_void()), "IActiveScriptParse");
  Check(engine_->SetScriptSite(site_.get()), "SetScriptSite");
  Check(parser_->InitNew(), "InitNew");
  Check(engine_->AddNamedItem(kItemName, SCRIPTITEM_ISVISIBLE), "AddNamedItem");
  Check(parser_->ParseScriptText(script, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr), "the script");
  Check(engine_->SetScriptState(SCRIPTSTATE_CONNECTED), "SetScriptState");
}

ScriptLoop::~ScriptLoop() {
  engine_->Close();
  parser_.reset();
  engine_.reset();
}

bool ScriptLoop::Run(const std::wstring& expression) {
  UniqueVariant result;
  Check(parser_->ParseScriptText(expression.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION,
                                 result.put(), nullptr),
        "the expression");
  return result.get()->vt == VT_BOOL && result.get()->boolVal == VARIANT_TRUE;
}

}  // namespace torvadex::bench
