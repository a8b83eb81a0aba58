#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torvadex::host {

// An origin in its normal form: scheme and host in lower case, the port always explicit.
struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name, a dotted IPv4 address, or an IPv6 address in brackets
  int port;

  bool operator==(const Origin&) const = default;
};

// Parses scheme://host[:port] with at most a trailing '/', the form a browser reports for the
// page that sent a message. Only http and https pages have an origin that can be allowed; user
// information, a path, a query, an empty or out-of-range port, or a character a host name cannot
// hold give nullopt.
std::optional<Origin> ParseOrigin(std::string_view text);

// True when the origin is on the list. A rule is scheme://host[:port] for that one origin, or
// scheme://*.domain[:port] for every host below domain but not domain itself, in the same form as
// ParseOrigin reads; the port of a rule that gives none is its scheme's default. A rule of any
// other shape matches nothing, so a typing error in the list never opens it wider.
bool OriginAllowed(const Origin& origin, std::span<const std::string> rules);

}  // namespace torvadex::host
