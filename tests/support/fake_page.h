#pragma once

#include <windows.h>
#include <unknwn.h>

#ifdef __cplusplus
extern "C" {
#endif

// How a browser tells a control the address of the page that hosts it.
enum FakePageKind {
  // An object element's client site, whose container is the HTML document.
  FAKE_PAGE_DOCUMENT = 0,
  // A script engine's site for new ActiveXObject in the top frame that serves only the browser:
  // its location, and a nearest browser that is the top-level one.
  FAKE_PAGE_BROWSER = 1,
  // A script engine's site for new ActiveXObject that serves the calling frame's window (whose
  // document is at the address) and the browser (at the top address).
  FAKE_PAGE_SCRIPT = 2,
  // A script engine's site for new ActiveXObject in a frame that serves only the browser (at the
  // top address), whose nearest browser is the frame's, not the top-level one.
  FAKE_PAGE_FRAME_BROWSER = 3,
};

// A new site (one reference) whose calling document is at address, in the frame of a browser
// whose location is top; null when memory runs out. The document's frame is held by the frames
// at holders[0], holders[0]'s by holders[1], and so on (holderCount of them): the last is the
// top frame, whose parent window is its own, as is the calling document's with no holder. A
// null holder is a frame whose document its window withholds, as one of another origin.
IUnknown* CreateFakePageSite(const wchar_t* address, const wchar_t* const* holders, size_t holderCount,
                             const wchar_t* top, enum FakePageKind kind);

#ifdef __cplusplus
}
#endif
