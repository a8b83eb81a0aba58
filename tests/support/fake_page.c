// The few objects of a browser that a control asks for its page's address: a client site with
// its HTML document, or a script engine's site serving the frame's window and the web browser
// object; and the frames above the document, each a window with its parent window and its
// document. Written in C against the interfaces' function tables so that only the functions a
// control calls need a body; the rest stay null and would fail loudly if anything called them.
#include "fake_page.h"

#include <exdisp.h>
#include <mshtml.h>
#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <stdlib.h>
#include <stddef.h>
#include <wchar.h>

struct FakePage;

// One frame: its window and its document, which is also the container of the elements on it.
typedef struct FakeFrame {
  IOleContainer container;
  IHTMLDocument2 document;
  IHTMLWindow2 window;
  struct FakePage* page;
  struct FakeFrame* parent;  // the frame's own at the top
  wchar_t* address;          // null: the window withholds its document
} FakeFrame;

typedef struct FakePage {
  IUnknown site;
  IOleClientSite clientSite;
  IServiceProvider services;
  IWebBrowser2 browser;
  IUnknown frameBrowser;  // the browser nearest a frame's site: only its identity matters
  LONG references;
  enum FakePageKind kind;
  wchar_t* top;
  size_t frameCount;
  FakeFrame frames[];  // the calling document's first, then each holder up to the top frame
} FakePage;

#define FAKE_OWNER_OF(Owner, pointer, member) ((Owner*)((char*)(pointer) - offsetof(Owner, member)))

static FakePage* PageOfFakePage(FakePage* page) { return page; }
static FakePage* PageOfFakeFrame(FakeFrame* frame) { return frame->page; }

static ULONG AddPageReference(FakePage* page) { return (ULONG)InterlockedIncrement(&page->references); }

static void FreePage(FakePage* page) {
  for (size_t i = 0; i < page->frameCount; ++i) free(page->frames[i].address);
  free(page->top);
  free(page);
}

static ULONG ReleasePage(FakePage* page) {
  const LONG left = InterlockedDecrement(&page->references);
  if (left == 0) FreePage(page);
  return (ULONG)left;
}

// Common end of the queries: a null entry leaves null in result and the count untouched, a found
// one takes a reference that the caller has to release.
static HRESULT Answer(FakePage* page, void* entry, void** result) {
  *result = entry;
  if (entry == NULL) return E_NOINTERFACE;
  AddPageReference(page);
  return S_OK;
}

// The site: a client site for a document page, a service provider for a browser one.
static HRESULT SiteQuery(FakePage* page, REFIID iid, void** result) {
  void* entry = NULL;
  // The site, clientSite and services entries all query here, so each of them gives the same
  // IUnknown pointer, which is how COM callers tell that they belong to one object.
  if (IsEqualIID(iid, &IID_IUnknown)) {
    entry = &page->site;
  } else if (page->kind == FAKE_PAGE_DOCUMENT && IsEqualIID(iid, &IID_IOleClientSite)) {
    entry = &page->clientSite;
  } else if (page->kind != FAKE_PAGE_DOCUMENT && IsEqualIID(iid, &IID_IServiceProvider)) {
    entry = &page->services;
  }
  return Answer(page, entry, result);
}

// A frame's document, also as the container of its elements.
static HRESULT DocumentQuery(FakeFrame* frame, REFIID iid, void** result) {
  void* entry = NULL;
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IOleContainer)) {
    entry = &frame->container;
  } else if (IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLDocument) ||
             IsEqualIID(iid, &IID_IHTMLDocument2)) {
    entry = &frame->document;
  }
  return Answer(frame->page, entry, result);
}

// A frame's window; the calling frame's is the site's SID_SHTMLWindow service.
static HRESULT WindowQuery(FakeFrame* frame, REFIID iid, void** result) {
  const BOOL answered =
      IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLWindow2);
  return Answer(frame->page, answered ? &frame->window : NULL, result);
}

// Answers IUnknown alone, with an address different from the browser's. A caller that compares
// identities therefore sees another object, and one that asks for IWebBrowser2 gets E_NOINTERFACE.
static HRESULT FrameBrowserQuery(FakePage* page, REFIID iid, void** result) {
  return Answer(page, IsEqualIID(iid, &IID_IUnknown) ? &page->frameBrowser : NULL, result);
}

// The browser object, as the site's SID_SWebBrowserApp service.
static HRESULT BrowserQuery(FakePage* page, REFIID iid, void** result) {
  const BOOL answered = IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) ||
                        IsEqualIID(iid, &IID_IWebBrowser) || IsEqualIID(iid, &IID_IWebBrowserApp) ||
                        IsEqualIID(iid, &IID_IWebBrowser2);
  return Answer(page, answered ? &page->browser : NULL, result);
}

// IUnknown of one entry point: its owner's interface list, the page's one count.
#define FAKE_PAGE_UNKNOWN(Prefix, Interface, Owner, member, query)                                   \
  static HRESULT STDMETHODCALLTYPE Prefix##QueryInterface(Interface* self, REFIID iid, void** result) { \
    return query(FAKE_OWNER_OF(Owner, self, member), iid, result);                                   \
  }                                                                                                  \
  static ULONG STDMETHODCALLTYPE Prefix##AddRef(Interface* self) {                                   \
    return AddPageReference(PageOf##Owner(FAKE_OWNER_OF(Owner, self, member)));                      \
  }                                                                                                  \
  static ULONG STDMETHODCALLTYPE Prefix##Release(Interface* self) {                                  \
    return ReleasePage(PageOf##Owner(FAKE_OWNER_OF(Owner, self, member)));                           \
  }

FAKE_PAGE_UNKNOWN(Unknown, IUnknown, FakePage, site, SiteQuery)
FAKE_PAGE_UNKNOWN(ClientSite, IOleClientSite, FakePage, clientSite, SiteQuery)
FAKE_PAGE_UNKNOWN(Services, IServiceProvider, FakePage, services, SiteQuery)
FAKE_PAGE_UNKNOWN(Browser, IWebBrowser2, FakePage, browser, BrowserQuery)
FAKE_PAGE_UNKNOWN(FrameBrowser, IUnknown, FakePage, frameBrowser, FrameBrowserQuery)
FAKE_PAGE_UNKNOWN(Container, IOleContainer, FakeFrame, container, DocumentQuery)
FAKE_PAGE_UNKNOWN(Document, IHTMLDocument2, FakeFrame, document, DocumentQuery)
FAKE_PAGE_UNKNOWN(Window, IHTMLWindow2, FakeFrame, window, WindowQuery)

static HRESULT STDMETHODCALLTYPE ClientSiteGetContainer(IOleClientSite* self, IOleContainer** container) {
  FakePage* page = FAKE_OWNER_OF(FakePage, self, clientSite);
  return Answer(page, &page->frames[0].container, (void**)container);
}

// The browser for every script site; the frame's window only for FAKE_PAGE_SCRIPT; the nearest
// browser is the top-level one in the top frame only.
static HRESULT STDMETHODCALLTYPE ServicesQueryService(IServiceProvider* self, REFGUID service, REFIID iid,
                                                      void** result) {
  FakePage* page = FAKE_OWNER_OF(FakePage, self, services);
  *result = NULL;
  if (IsEqualGUID(service, &SID_SWebBrowserApp) || IsEqualGUID(service, &SID_STopLevelBrowser)) {
    return BrowserQuery(page, iid, result);
  }
  if (IsEqualGUID(service, &SID_SShellBrowser)) {
    return page->kind == FAKE_PAGE_BROWSER ? BrowserQuery(page, iid, result) : FrameBrowserQuery(page, iid, result);
  }
  if (page->kind == FAKE_PAGE_SCRIPT && IsEqualGUID(service, &SID_SHTMLWindow)) {
    return WindowQuery(&page->frames[0], iid, result);
  }
  return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE WindowGetDocument(IHTMLWindow2* self, IHTMLDocument2** document) {
  FakeFrame* frame = FAKE_OWNER_OF(FakeFrame, self, window);
  if (frame->address == NULL) {
    *document = NULL;
    return E_ACCESSDENIED;
  }
  return Answer(frame->page, &frame->document, (void**)document);
}

static HRESULT STDMETHODCALLTYPE WindowGetParent(IHTMLWindow2* self, IHTMLWindow2** parent) {
  FakeFrame* frame = FAKE_OWNER_OF(FakeFrame, self, window);
  return Answer(frame->page, &frame->parent->window, (void**)parent);
}

static HRESULT STDMETHODCALLTYPE DocumentGetUrl(IHTMLDocument2* self, BSTR* url) {
  *url = SysAllocString(FAKE_OWNER_OF(FakeFrame, self, document)->address);
  return *url != NULL ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE DocumentGetParentWindow(IHTMLDocument2* self, IHTMLWindow2** window) {
  FakeFrame* frame = FAKE_OWNER_OF(FakeFrame, self, document);
  return Answer(frame->page, &frame->window, (void**)window);
}

static HRESULT STDMETHODCALLTYPE BrowserGetLocationUrl(IWebBrowser2* self, BSTR* location) {
  *location = SysAllocString(FAKE_OWNER_OF(FakePage, self, browser)->top);
  return *location != NULL ? S_OK : E_OUTOFMEMORY;
}

#define FAKE_PAGE_UNKNOWN_ENTRIES(Prefix) \
  .QueryInterface = Prefix##QueryInterface, .AddRef = Prefix##AddRef, .Release = Prefix##Release

static IUnknownVtbl kSiteFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Unknown)};
static IOleClientSiteVtbl kClientSiteFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(ClientSite),
                                                  .GetContainer = ClientSiteGetContainer};
static IServiceProviderVtbl kServicesFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Services),
                                                  .QueryService = ServicesQueryService};
static IOleContainerVtbl kContainerFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Container)};
static IHTMLDocument2Vtbl kDocumentFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Document), .get_URL = DocumentGetUrl,
                                                .get_parentWindow = DocumentGetParentWindow};
static IHTMLWindow2Vtbl kWindowFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Window), .get_document = WindowGetDocument,
                                            .get_parent = WindowGetParent};
static IWebBrowser2Vtbl kBrowserFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Browser),
                                             .get_LocationURL = BrowserGetLocationUrl};
static IUnknownVtbl kFrameBrowserFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(FrameBrowser)};

// A copy of text, or of nothing; false when memory runs out.
static BOOL CopyText(const wchar_t* text, wchar_t** copy) {
  *copy = text != NULL ? _wcsdup(text) : NULL;
  return text == NULL || *copy != NULL;
}

IUnknown* CreateFakePageSite(const wchar_t* address, const wchar_t* const* holders, size_t holderCount,
                             const wchar_t* top, enum FakePageKind kind) {
  const size_t frameCount = holderCount + 1;
  FakePage* page = calloc(1, sizeof(FakePage) + frameCount * sizeof(FakeFrame));
  if (page == NULL) return NULL;
  page->frameCount = frameCount;
  BOOL copied = CopyText(top, &page->top);
  for (size_t i = 0; i < frameCount; ++i) {
    FakeFrame* frame = &page->frames[i];
    frame->container.lpVtbl = &kContainerFunctions;
    frame->document.lpVtbl = &kDocumentFunctions;
    frame->window.lpVtbl = &kWindowFunctions;
    frame->page = page;
    frame->parent = i + 1 < frameCount ? &page->frames[i + 1] : frame;
    copied = CopyText(i == 0 ? address : holders[i - 1], &frame->address) && copied;
  }
  if (!copied) {
    FreePage(page);
    return NULL;
  }
  page->site.lpVtbl = &kSiteFunctions;
  page->clientSite.lpVtbl = &kClientSiteFunctions;
  page->services.lpVtbl = &kServicesFunctions;
  page->browser.lpVtbl = &kBrowserFunctions;
  page->frameBrowser.lpVtbl = &kFrameBrowserFunctions;
  page->references = 1;
  page->kind = kind;
  return &page->site;
}
