// The few objects of a browser that a control asks for its page's address: a client site with
// its HTML document, or a script engine's site serving the frame's window and the web browser
// object. Written in C against the
// interfaces' function tables so that only the functions a control calls need a body; the rest
// stay null and would fail loudly if anything called them.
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

// All the COM objects of a page live in this one allocation, and an interface pointer is simply
// the address of a member. They share one count, so a reference to any of them keeps the whole
// page alive.
typedef struct FakePage {
  IUnknown site;
  IOleClientSite clientSite;
  IServiceProvider services;
  IOleContainer container;
  IHTMLDocument2 document;
  IHTMLWindow2 window;
  IWebBrowser2 browser;
  IUnknown frameBrowser;  // the browser nearest a frame's site: only its identity matters
  LONG references;
  enum FakePageKind kind;
  wchar_t* address;
  // What the browser reports, while address is what the document reports. Both are the page's own
  // copies and are freed with it.
  wchar_t* top;
} FakePage;

// Gets from an interface pointer back to its page by subtracting the member's offset. The member
// named must be the one the pointer really points at, or the result is off by the distance between
// the two.
#define FAKE_PAGE_OF(pointer, member) ((FakePage*)((char*)(pointer) - offsetof(FakePage, member)))

static ULONG AddPageReference(FakePage* page) { return (ULONG)InterlockedIncrement(&page->references); }

static ULONG ReleasePage(FakePage* page) {
  // The count is kept in a local because the page may already be freed when it is returned.
  const LONG left = InterlockedDecrement(&page->references);
  if (left == 0) {
    free(page->address);
    free(page->top);
    free(page);
  }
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

// The document, as the client site's container.
static HRESULT DocumentQuery(FakePage* page, REFIID iid, void** result) {
  void* entry = NULL;
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IOleContainer)) {
    // IUnknown leads to the container even when asked through the document, so the two compare as
    // one object.
    entry = &page->container;
  } else if (IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLDocument) ||
             IsEqualIID(iid, &IID_IHTMLDocument2)) {
    entry = &page->document;
  }
  return Answer(page, entry, result);
}

// The frame's window, as the site's SID_SHTMLWindow service.
static HRESULT WindowQuery(FakePage* page, REFIID iid, void** result) {
  const BOOL answered =
      IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLWindow2);
  return Answer(page, answered ? &page->window : NULL, result);
}

// Answers IUnknown alone, with an address different from the browser's. A caller that compares
// identities therefore sees another object, and one that asks for IWebBrowser2 gets E_NOINTERFACE.
static HRESULT FrameBrowserQuery(FakePage* page, REFIID iid, void** result) {
  return Answer(page, IsEqualIID(iid, &IID_IUnknown) ? &page->frameBrowser : NULL, result);
}

// The browser object, as the site's SID_SWebBrowserApp service.
static HRESULT BrowserQuery(FakePage* page, REFIID iid, void** result) {
  // One pointer can serve all these interfaces because IWebBrowser2 derives from the others in a
  // single chain, so their function tables are beginnings of its own.
  const BOOL answered = IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) ||
                        IsEqualIID(iid, &IID_IWebBrowser) || IsEqualIID(iid, &IID_IWebBrowserApp) ||
                        IsEqualIID(iid, &IID_IWebBrowser2);
  return Answer(page, answered ? &page->browser : NULL, result);
}

// IUnknown of one entry point: its object's interface list, the page's one count.
#define FAKE_PAGE_UNKNOWN(Prefix, Interface, member, query)                                          \
  static HRESULT STDMETHODCALLTYPE Prefix##QueryInterface(Interface* self, REFIID iid, void** result) { \
    return query(FAKE_PAGE_OF(self, member), iid, result);                                           \
  }                                                                                                  \
  static ULONG STDMETHODCALLTYPE Prefix##AddRef(Interface* self) {                                   \
    return AddPageReference(FAKE_PAGE_OF(self, member));                                             \
  }                                                                                                  \
  static ULONG STDMETHODCALLTYPE Prefix##Release(Interface* self) { return ReleasePage(FAKE_PAGE_OF(self, member)); }

// Each use must pair the member with the query of the object it belongs to: the first three are
// faces of the site, the next two of the document, and the last three stand alone.
FAKE_PAGE_UNKNOWN(Unknown, IUnknown, site, SiteQuery)
FAKE_PAGE_UNKNOWN(ClientSite, IOleClientSite, clientSite, SiteQuery)
FAKE_PAGE_UNKNOWN(Services, IServiceProvider, services, SiteQuery)
FAKE_PAGE_UNKNOWN(Container, IOleContainer, container, DocumentQuery)
FAKE_PAGE_UNKNOWN(Document, IHTMLDocument2, document, DocumentQuery)
FAKE_PAGE_UNKNOWN(Window, IHTMLWindow2, window, WindowQuery)
FAKE_PAGE_UNKNOWN(Browser, IWebBrowser2, browser, BrowserQuery)
FAKE_PAGE_UNKNOWN(FrameBrowser, IUnknown, frameBrowser, FrameBrowserQuery)

static HRESULT STDMETHODCALLTYPE ClientSiteGetContainer(IOleClientSite* self, IOleContainer** container) {
  FakePage* page = FAKE_PAGE_OF(self, clientSite);
  // Handing out an interface pointer counts as a new reference, just as in QueryInterface, so this
  // goes through Answer too.
  return Answer(page, &page->container, (void**)container);
}

// The browser for every script site; the frame's window only for FAKE_PAGE_SCRIPT; the nearest
// browser is the top-level one in the top frame only.
static HRESULT STDMETHODCALLTYPE ServicesQueryService(IServiceProvider* self, REFGUID service, REFIID iid,
                                                      void** result) {
  FakePage* page = FAKE_PAGE_OF(self, services);
  *result = NULL;
  // Both services lead to the same browser object, so its IUnknown is the identity to hold against
  // the nearest browser's.
  if (IsEqualGUID(service, &SID_SWebBrowserApp) || IsEqualGUID(service, &SID_STopLevelBrowser)) {
    return BrowserQuery(page, iid, result);
  }
  if (IsEqualGUID(service, &SID_SShellBrowser)) {
    // Asked for IUnknown, FAKE_PAGE_BROWSER gives the same pointer here as for the top-level
    // browser, so the two match; FAKE_PAGE_SCRIPT gives frameBrowser, so they differ.
    return page->kind == FAKE_PAGE_BROWSER ? BrowserQuery(page, iid, result) : FrameBrowserQuery(page, iid, result);
  }
  if (page->kind == FAKE_PAGE_SCRIPT && IsEqualGUID(service, &SID_SHTMLWindow)) return WindowQuery(page, iid, result);
  return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE WindowGetDocument(IHTMLWindow2* self, IHTMLDocument2** document) {
  FakePage* page = FAKE_PAGE_OF(self, window);
  return Answer(page, &page->document, (void**)document);
}

static HRESULT STDMETHODCALLTYPE DocumentGetUrl(IHTMLDocument2* self, BSTR* url) {
  *url = SysAllocString(FAKE_PAGE_OF(self, document)->address);
  // The caller owns the string and frees it with SysFreeString. The address is never null, since
  // creation fails without it, so a null string means that memory ran out.
  return *url != NULL ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE BrowserGetLocationUrl(IWebBrowser2* self, BSTR* location) {
  *location = SysAllocString(FAKE_PAGE_OF(self, browser)->top);
  return *location != NULL ? S_OK : E_OUTOFMEMORY;
}

// Refers to the functions that FAKE_PAGE_UNKNOWN generated for the same Prefix, so that macro must
// have been used with it earlier.
#define FAKE_PAGE_UNKNOWN_ENTRIES(Prefix) \
  .QueryInterface = Prefix##QueryInterface, .AddRef = Prefix##AddRef, .Release = Prefix##Release

// The tables hold no state of a page and are shared by all pages; the functions find their page
// through self.
static IUnknownVtbl kSiteFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Unknown)};
static IOleClientSiteVtbl kClientSiteFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(ClientSite),
                                                  .GetContainer = ClientSiteGetContainer};
static IServiceProviderVtbl kServicesFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Services),
                                                  .QueryService = ServicesQueryService};
static IOleContainerVtbl kContainerFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Container)};
static IHTMLDocument2Vtbl kDocumentFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Document), .get_URL = DocumentGetUrl};
static IHTMLWindow2Vtbl kWindowFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Window), .get_document = WindowGetDocument};
static IWebBrowser2Vtbl kBrowserFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(Browser),
                                             .get_LocationURL = BrowserGetLocationUrl};
static IUnknownVtbl kFrameBrowserFunctions = {FAKE_PAGE_UNKNOWN_ENTRIES(FrameBrowser)};

IUnknown* CreateFakePageSite(const wchar_t* address, enum FakePageKind kind) {
  // Without a frame, the document and the browser report the same address.
  return CreateFakeFramePageSite(address, address, kind);
}

IUnknown* CreateFakeFramePageSite(const wchar_t* address, const wchar_t* top, enum FakePageKind kind) {
  FakePage* page = calloc(1, sizeof(FakePage));
  if (page == NULL) return NULL;
  page->address = _wcsdup(address);
  page->top = _wcsdup(top);
  // Either copy may be the one that failed; free accepts null, so both can be passed to it.
  if (page->address == NULL || page->top == NULL) {
    free(page->address);
    free(page->top);
    free(page);
    return NULL;
  }
  // Each member needs the table whose functions were generated for it, because they subtract that
  // member's offset to find the page.
  page->site.lpVtbl = &kSiteFunctions;
  page->clientSite.lpVtbl = &kClientSiteFunctions;
  page->services.lpVtbl = &kServicesFunctions;
  page->container.lpVtbl = &kContainerFunctions;
  page->document.lpVtbl = &kDocumentFunctions;
  page->window.lpVtbl = &kWindowFunctions;
  page->browser.lpVtbl = &kBrowserFunctions;
  page->frameBrowser.lpVtbl = &kFrameBrowserFunctions;
  // This reference belongs to the caller, whose Release frees the page once no other reference is
  // left.
  page->references = 1;
  page->kind = kind;
  return &page->site;
}
