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
  // A script engine's site for new ActiveXObject: no container, only the browser's services.
  FAKE_PAGE_BROWSER = 1,
};

// A new site (one reference) whose page reports address; null when memory runs out.
IUnknown* CreateFakePageSite(const wchar_t* address, enum FakePageKind kind);

#ifdef __cplusplus
}
#endif
