#pragma once

#include <windows.h>

#include "win/unique_bstr.h"

namespace torvadex {

// The address of the document that hosts a control, found from the control's site: the
// client site's container as an HTML document, or, where the site has no such container (a
// script engine's site for new ActiveXObject), the browser's location from the site's
// services. Empty when the site offers neither, or a document there names no address.
UniqueBstr DocumentAddress(IUnknown* site);

}  // namespace torvadex
