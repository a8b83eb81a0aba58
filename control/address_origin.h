#pragma once

#include <windows.h>

#include <optional>

#include "sitelock/page_origin.h"

namespace torvadex {

// The origin of a page address, parsed by the platform's URL parser. Empty for a text that is
// no absolute address, or that carries user information (https://user@host/ is made to look
// like another host to a reader).
std::optional<PageOrigin> OriginOfAddress(const OLECHAR* address);

// Whether the address is a web page's (http or https), whatever else it carries.
bool IsWebAddress(const OLECHAR* address);

}  // namespace torvadex
