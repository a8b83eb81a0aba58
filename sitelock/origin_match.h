#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sitelock/page_origin.h"

namespace torvadex {

// True when the page comes from an origin that the rule names. A rule is either
//   scheme://host[:port]      that one origin, or
//   scheme://*.domain[:port]  any host below domain, but not domain itself,
// with at most a trailing '/'. Scheme and host compare without ASCII case, and a port left out
// on either side is the scheme's default (http 80, https 443), so https://bank.example and
// https://bank.example:443 are one origin. A rule of any other shape (a path, user information,
// a '*' anywhere else) matches nothing: a typing error in the policy must not open it wider.
bool OriginMatchesRule(const PageOrigin& page, std::string_view rule);

// True when any of the rules matches.
bool OriginMatchesAnyRule(const PageOrigin& page, std::span<const std::string> rules);

// The origin a browser reports for a page, scheme://host[:port] with at most a trailing '/', read
// as an exact rule is. nullopt for anything else: a pattern, a path, user information, "null".
std::optional<PageOrigin> ParseOrigin(std::string_view text);

}  // namespace torvadex
