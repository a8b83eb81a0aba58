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

// A new site (one reference) whose page reports address; null when memory runs out.
IUnknown* CreateFakePageSite(const wchar_t* address, enum FakePageKind kind);
// The same for a frame at address inside a top page at top.
IUnknown* CreateFakeFramePageSite(const wchar_t* address, const wchar_t* top, enum FakePageKind kind);

#ifdef __cplusplus
}
#endif
