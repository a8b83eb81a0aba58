#include "control/document_address.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>
#include <shobjidl.h>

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

CallingDocument AddressOf(IHTMLDocument2* document) {
  CallingDocument found{CallingDocument::Found::kAddress, {}};
  if (FAILED(document->get_URL(found.address.put()))) found.address.reset();
  return found;
}

}  // namespace

CallingDocument FindCallingDocument(IUnknown* site) {
  if (site == nullptr) return {};
  // A document, once found, is the answer even when it names no address.
  if (const ComPtr<IHTMLDocument2> document = ContainingDocument(site)) return AddressOf(document.get());
  ComPtr<IServiceProvider> services;
  if (FAILED(site->QueryInterface(IID_IServiceProvider, services.put_void())) || !services) return {};
  if (const ComPtr<IHTMLDocument2> document = ServedDocument(services.get())) return AddressOf(document.get());
  ComPtr<IWebBrowser2> browser;
  if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.put_void())) || !browser) return {};
  // The browser's location is the top page's: another frame's, unless the caller is the top.
  if (!CalledFromTopFrame(services.get())) return {CallingDocument::Found::kUndetermined, {}};
  CallingDocument found{CallingDocument::Found::kAddress, {}};
  if (FAILED(browser->get_LocationURL(found.address.put()))) found.address.reset();
  return found;
}

}  // namespace torvadex
