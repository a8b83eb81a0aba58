#include "control/document_address.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <utility>

#include "win/com_ptr.h"

namespace torvadex {
namespace {

// The document that holds the control, when the site says.
ComPtr<IHTMLDocument2> ContainingDocument(IUnknown* site) {
  ComPtr<IOleClientSite> client;
  ComPtr<IOleContainer> container;
  ComPtr<IHTMLDocument2> document;
  if (SUCCEEDED(site->QueryInterface(IID_IOleClientSite, client.put_void())) &&
      SUCCEEDED(client->GetContainer(container.put())) && container) {
    container->QueryInterface(IID_IHTMLDocument2, document.put_void());
  }
  return document;
}

// The document of the window that the site's services give: the calling frame's.
ComPtr<IHTMLDocument2> ServedDocument(IServiceProvider* services) {
  ComPtr<IHTMLWindow2> window;
  ComPtr<IHTMLDocument2> document;
  if (SUCCEEDED(services->QueryService(SID_SHTMLWindow, IID_IHTMLWindow2, window.put_void())) && window &&
      FAILED(window->get_document(document.put()))) {
    document.reset();
  }
  return document;
}

ComPtr<IUnknown> Service(IServiceProvider* services, REFGUID service) {
  ComPtr<IUnknown> object;
  if (FAILED(services->QueryService(service, IID_IUnknown, object.put_void()))) object.reset();
  return object;
}

// Whether the browser nearest the site is the top-level one: the caller is the top frame.
bool CalledFromTopFrame(IServiceProvider* services) {
  const ComPtr<IUnknown> nearest = Service(services, SID_SShellBrowser);
  const ComPtr<IUnknown> top = Service(services, SID_STopLevelBrowser);
  return nearest && top && nearest.get() == top.get();
}

// The document's address, or null when it gives none.
UniqueBstr UrlOf(IHTMLDocument2* document) {
  UniqueBstr address;
  if (FAILED(document->get_URL(address.put()))) address.reset();
  return address;
}

bool SameObject(IUnknown* one, IUnknown* other) {
  ComPtr<IUnknown> first;
  ComPtr<IUnknown> second;
  return SUCCEEDED(one->QueryInterface(IID_IUnknown, first.put_void())) &&
         SUCCEEDED(other->QueryInterface(IID_IUnknown, second.put_void())) && first.get() == second.get();
}

// The document of the frame that holds this document's frame: null at the top frame, whose
// parent window is its own, and when a window or a document is not given (a browser withholds
// the document of a frame of another origin).
ComPtr<IHTMLDocument2> HolderOf(IHTMLDocument2* document) {
  ComPtr<IHTMLWindow2> window;
  ComPtr<IHTMLWindow2> parent;
  ComPtr<IHTMLDocument2> holder;
  if (FAILED(document->get_parentWindow(window.put())) || !window || FAILED(window->get_parent(parent.put())) ||
      !parent || SameObject(parent.get(), window.get()) || FAILED(parent->get_document(holder.put()))) {
    holder.reset();
  }
  return holder;
}

// Frames are nested a few deep; the bound only ends the walk in a host whose frames never reach
// a top.
constexpr int kMostFramesUp = 64;

// The address that decides for a document: its own when it names a site of its own, else the
// nearest holder's that does.
CallingDocument DecidingAddress(ComPtr<IHTMLDocument2> document, const AddressParser& addresses) {
  for (int up = 0; document && up <= kMostFramesUp; ++up) {
    UniqueBstr address = UrlOf(document.get());
    const AddressParser::Kind kind = addresses.KindOf(address.get());
    if (kind != AddressParser::Kind::kNoSiteOfItsOwn) return {CallingDocument::Found::kAddress, std::move(address), kind};
    document = HolderOf(document.get());
  }
  return {CallingDocument::Found::kUndetermined, {}};
}

}  // namespace

CallingDocument FindCallingDocument(IUnknown* site, const AddressParser& addresses) {
  if (site == nullptr) return {};
  // A document, once found, is the answer even when neither it nor a holder names a site.
  if (ComPtr<IHTMLDocument2> document = ContainingDocument(site)) return DecidingAddress(std::move(document), addresses);
  ComPtr<IServiceProvider> services;
  if (FAILED(site->QueryInterface(IID_IServiceProvider, services.put_void())) || !services) return {};
  if (ComPtr<IHTMLDocument2> document = ServedDocument(services.get())) {
    return DecidingAddress(std::move(document), addresses);
  }
  ComPtr<IWebBrowser2> browser;
  if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.put_void())) || !browser) return {};
  // The browser's location is the top page's: another frame's, unless the caller is the top.
  if (!CalledFromTopFrame(services.get())) return {CallingDocument::Found::kUndetermined, {}};
  // The top page has no holder: a location that names no site of its own decides nothing.
  UniqueBstr location;
  if (FAILED(browser->get_LocationURL(location.put()))) location.reset();
  const AddressParser::Kind kind = addresses.KindOf(location.get());
  if (kind == AddressParser::Kind::kNoSiteOfItsOwn) return {CallingDocument::Found::kUndetermined, {}};
  return {CallingDocument::Found::kAddress, std::move(location), kind};
}

}  // namespace torvadex
