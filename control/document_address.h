#pragma once

#include <windows.h>

#include "win/unique_bstr.h"

namespace torvadex {

// The document that calls the control, as its site tells it.
struct CallingDocument {
  enum class Found {
    kNoDocument,    // the site offers no document and no browser: a script host's own site
    kAddress,       // address holds the calling document's (it may be empty, as a new document's)
    kUndetermined,  // a browser is there, but which of its frames calls cannot be told
  };
  Found found = Found::kNoDocument;
  UniqueBstr address;
};

// The calling document, found from the control's site in this order:
//   - an object element's client site: its container as an HTML document;
//   - a script engine's site (new ActiveXObject): the document of the window the site's services
//     give (SID_SHTMLWindow), which is the calling frame's;
//   - only where neither is there: the browser's location (SID_SWebBrowserApp), which is the top
//     page's, and only when the site's nearest browser is the top-level one, so that the caller
//     is the top frame itself; when that cannot be told, the document is undetermined.
CallingDocument FindCallingDocument(IUnknown* site);

}  // namespace torvadex
