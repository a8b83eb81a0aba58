#pragma once

#include <windows.h>

#include "control/address_origin.h"
#include "win/unique_bstr.h"

namespace torvadex {

// The document that calls the control, as its site tells it.
struct CallingDocument {
  enum class Found {
    kNoDocument,    // the site offers no document and no browser: a script host's own site
    kAddress,       // address holds the address that decides, one that names a site of its own
    kUndetermined,  // a browser or a document is there, but no address that decides can be had
  };
  Found found = Found::kNoDocument;
  UniqueBstr address;
  AddressParser::Kind kind = AddressParser::Kind::kNoSiteOfItsOwn;  // the address's, when found
};

// The calling document, found from the control's site in this order:
//   - an object element's client site: its container as an HTML document;
//   - a script engine's site (new ActiveXObject): the document of the window the site's services
//     give (SID_SHTMLWindow), which is the calling frame's;
//   - only where neither is there: the browser's location (SID_SWebBrowserApp), which is the top
//     page's, and only when the site's nearest browser is the top-level one, so that the caller
//     is the top frame itself; when that cannot be told, the document is undetermined.
// A document whose address names no site of its own (AddressParser::Kind) runs with the origin of
// the page that made it, as a script's frame without a source does with its parent's: it is
// answered by the address of the document that holds it, up the frames (the document's window,
// its parent window, that window's document) to the first that names a site of its own. Where
// none can be had (the top frame reached, a holder's document withheld), it is undetermined.
CallingDocument FindCallingDocument(IUnknown* site, const AddressParser& addresses);

}  // namespace torvadex
