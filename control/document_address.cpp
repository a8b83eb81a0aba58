#include "control/document_address.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>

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

UniqueBstr BrowserLocation(IUnknown* site) {
  ComPtr<IServiceProvider> services;
  ComPtr<IWebBrowser2> browser;
  UniqueBstr location;
  if (SUCCEEDED(site->QueryInterface(IID_IServiceProvider, services.put_void())) &&
      SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.put_void())) && browser &&
      FAILED(browser->get_LocationURL(location.put()))) {
    location.reset();
  }
  return location;
}

}  // namespace

UniqueBstr DocumentAddress(IUnknown* site) {
  if (site == nullptr) return {};
  // A document, once found, is the answer even when it names no address: the browser's
  // location may be another frame's.
  if (const ComPtr<IHTMLDocument2> document = ContainingDocument(site)) {
    UniqueBstr address;
    if (FAILED(document->get_URL(address.put()))) address.reset();
    return address;
  }
  return BrowserLocation(site);
}

}  // namespace torvadex
