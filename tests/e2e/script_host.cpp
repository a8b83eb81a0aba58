// A script host of the kind a browser is, cut down to what a page needs: it creates the control
// itself, asks the control to be safe for scripting before any script may touch it, and refuses
// to run the script when the control declines. It can give the control a site whose page
// reports a chosen address, after the safety question (as a script engine does for new
// ActiveXObject) or before it (as for an object element), and move the control to another page
// between two runs. The script is JScript run through the engine's IActiveScript and
// IActiveScriptParse, with the control as the named item "pad", and its function main(port)
// gives the exit code.
//
// usage: script_host.exe [--untrusted-data] [--no-safety] [--site-first]
//                        [--page <address> | --browser-page <address> | --script-page <address>
//                         | --frame-browser-page <address>] [--holder <address>]... [--top <address>]
//                        [--then-page <address>] <script file> <COM port number>
//   --untrusted-data  ask for safety for untrusted data too
//   --no-safety       ask no safety question at all, as a script host on the terminal, or a
//                     browser zone that scripts controls not marked as safe
//   --page            an object element's client site, its document at address
//   --browser-page    a script engine's site in the top frame, which serves only the browser at
//                     address
//   --script-page     a script engine's site (new ActiveXObject) that serves the calling frame's
//                     window, its document at address, and the browser at the top address
//   --frame-browser-page
//                     a script engine's site in a frame, which serves only the browser at
//                     address (the top page's)
//   --holder          the page's frame is held by a frame whose document is at address; each
//                     further one holds the one before, the last is the top frame
//   --top             the top page's address for --script-page (default: the outermost
//                     holder's, else the page's own)
//   --site-first      the site comes before the safety question
//   --then-page       once main gave 0, the control moves to a document at this address and
//                     main runs again
// An address "-" stands for the empty one, which a test's command line can't carry.
// Exit code: main's result (the first that is not 0); or 1 a script error, 2 bad usage, 3 the
// control declined to be scripted, 4 the host could not be set up.
#include <windows.h>
#include <activscp.h>
#include <objsafe.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_page.h"
#include "torvadex_h.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"
#include "win/unique_variant.h"

namespace {

using torvadex::ComPtr;
using torvadex::UniqueBstr;
using torvadex::UniqueVariant;

constexpr int kScriptFailed = 1;
constexpr int kBadUsage = 2;
constexpr int kDeclined = 3;
constexpr int kSetupFailed = 4;
constexpr wchar_t kItemName[] = L"pad";
constexpr wchar_t kEngine[] = L"JScript";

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
    if (std::wcscmp(name, kItemName) != 0) return TYPE_E_ELEMENTNOTFOUND;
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

struct Page {
  std::wstring address;
  FakePageKind kind = FAKE_PAGE_DOCUMENT;
  std::optional<std::wstring> top;
  std::vector<std::wstring> holders;  // the nearest first
};

struct Options {
  bool untrustedData = false;
  bool safety = true;
  bool siteFirst = false;
  std::optional<Page> page;
  std::optional<Page> thenPage;
  const char* script = nullptr;
  int comPort = 0;
};

// Text in the ANSI code page, as arguments and script files come.
std::wstring Widen(std::string_view bytes) {
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(length > 0 ? length : 0, L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

std::wstring Address(const char* argument) { return std::strcmp(argument, "-") == 0 ? std::wstring() : Widen(argument); }

std::optional<FakePageKind> PageKind(const std::string& option) {
  if (option == "--page" || option == "--then-page") return FAKE_PAGE_DOCUMENT;
  if (option == "--browser-page") return FAKE_PAGE_BROWSER;
  if (option == "--script-page") return FAKE_PAGE_SCRIPT;
  if (option == "--frame-browser-page") return FAKE_PAGE_FRAME_BROWSER;
  return std::nullopt;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  int next = 1;
  for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
    const std::string option = argv[next];
    if (option == "--untrusted-data") {
      options.untrustedData = true;
    } else if (option == "--no-safety") {
      options.safety = false;
    } else if (option == "--site-first") {
      options.siteFirst = true;
    } else if (option == "--top" && next + 1 < argc && options.page) {
      options.page->top = Address(argv[++next]);
    } else if (option == "--holder" && next + 1 < argc && options.page) {
      options.page->holders.push_back(Address(argv[++next]));
    } else if (const auto kind = PageKind(option); kind && next + 1 < argc) {
      ++next;
      const Page page{Address(argv[next]), *kind, std::nullopt, {}};
      (option == "--then-page" ? options.thenPage : options.page) = page;
    } else {
      return std::nullopt;
    }
  }
  if (argc - next != 2) return std::nullopt;
  options.script = argv[next];
  options.comPort = std::atoi(argv[next + 1]);
  return options;
}

// Sites the control on a page, or takes its site away with none. A control that takes no site
// is left without, as a browser leaves it.
bool GiveSite(IUnknown* control, const std::optional<Page>& page) {
  ComPtr<IObjectWithSite> sited;
  if (FAILED(control->QueryInterface(IID_IObjectWithSite, sited.put_void()))) return true;
  ComPtr<IUnknown> site;
  if (page) {
    const std::wstring& outermost = page->holders.empty() ? page->address : page->holders.back();
    const std::wstring& top = page->top ? *page->top : outermost;
    std::vector<const wchar_t*> holders;
    for (const std::wstring& holder : page->holders) holders.push_back(holder.c_str());
    site = ComPtr<IUnknown>(
        CreateFakePageSite(page->address.c_str(), holders.data(), holders.size(), top.c_str(), page->kind));
    if (!site) return false;
  }
  return SUCCEEDED(sited->SetSite(site.get()));
}

bool ReadScript(const char* file, std::wstring& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text = Widen(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  return true;
}

int RunScript(IUnknown* control, const std::wstring& script, int comPort) {
  CLSID engineClass{};
  ComPtr<IActiveScript> engine;
  ComPtr<IActiveScriptParse> parser;
  if (FAILED(CLSIDFromProgID(kEngine, &engineClass)) ||
      FAILED(CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, engine.put_void())) ||
      FAILED(engine->QueryInterface(__uuidof(IActiveScriptParse), parser.put_void()))) {
    return kSetupFailed;
  }
  ScriptSite site(control);
  UniqueVariant result;
  const std::wstring call = L"main(" + std::to_wstring(comPort) + L")";
  const bool ran = SUCCEEDED(engine->SetScriptSite(&site)) && SUCCEEDED(parser->InitNew()) &&
                   SUCCEEDED(engine->AddNamedItem(kItemName, SCRIPTITEM_ISVISIBLE)) &&
                   SUCCEEDED(parser->ParseScriptText(script.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                                     nullptr)) &&
                   SUCCEEDED(engine->SetScriptState(SCRIPTSTATE_CONNECTED)) &&
                   SUCCEEDED(parser->ParseScriptText(call.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                                     SCRIPTTEXT_ISEXPRESSION, result.put(), nullptr));
  engine->Close();
  if (!ran || site.Failed()) return kScriptFailed;
  if (FAILED(VariantChangeType(result.get(), result.get(), 0, VT_I4))) return kScriptFailed;
  return result.get()->lVal;
}

int Run(const Options& options) {
  std::wstring script;
  if (!ReadScript(options.script, script)) return kSetupFailed;
  ComApartment apartment;
  if (!apartment.Entered()) return kSetupFailed;
  ComPtr<IUnknown> control;
  if (FAILED(CoCreateInstance(CLSID_vadex, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void()))) {
    return kSetupFailed;
  }
  if (options.siteFirst && !GiveSite(control.get(), options.page)) return kSetupFailed;
  if (options.safety && !MakeSafeForScripting(control.get(), options.untrustedData)) return kDeclined;
  if (!options.siteFirst && !GiveSite(control.get(), options.page)) return kSetupFailed;
  int result = RunScript(control.get(), script, options.comPort);
  if (result == 0 && options.thenPage) {
    if (!GiveSite(control.get(), options.thenPage)) return kSetupFailed;
    result = RunScript(control.get(), script, options.comPort);
  }
  // A browser takes the site away before it lets the control go.
  GiveSite(control.get(), std::nullopt);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: script_host.exe [--untrusted-data] [--no-safety] [--site-first] [--page <address> | "
                 "--browser-page <address> | --script-page <address> | --frame-browser-page <address>] "
                 "[--holder <address>]... [--top <address>] [--then-page <address>] <script file> <COM port number>\n");
    return kBadUsage;
  }
  return Run(*options);
}
