/*
 * Reads an origin rule into its scheme, host, subdomain flag and port, and tests a page's origin
 * against it. ParseRule does the strict reading for both public uses: matching a page, where a
 * rule it refuses matches nothing, and ParseOrigin, which also refuses patterns. Scheme and host
 * are lowered on both sides before they are compared. Default ports are filled in only at the
 * comparison, so a parsed rule still shows whether it named a port.
 */
#include "sitelock/origin_match.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "base/ascii_case.h"

namespace torvadex {
namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kSubdomainsOf = "*.";
constexpr unsigned kHighestPort = 65535;

struct Rule {
  std::string scheme;
  std::string host;  // the domain itself when subdomains is set
  bool subdomains = false;
  std::optional<unsigned> port;
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSchemeName(std::string_view scheme) {
  if (scheme.empty() || !IsAsciiLetter(scheme.front())) return false;
  return std::ranges::all_of(scheme, [](char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// Letters, digits, '-', '.', '_' and the bytes of non-ASCII (UTF-8) names; nothing that could
// start a port, a path, user information or another pattern.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  return std::ranges::all_of(host, [](char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  });
}

// Hexadecimal groups with at least one colon: "[bad]" is no address, and no plain host either.
bool IsIpv6Literal(std::string_view host) {
  return host.find(':') != std::string_view::npos && std::ranges::all_of(host, [](char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
  });
}

std::optional<unsigned> ParsePort(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, IsDigit)) return std::nullopt;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars reports a number too big for unsigned as an error, while 70000 parses and falls to
  // the range check. Leading zeros pass, so "0443" is port 443.
  if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > kHighestPort) {
    return std::nullopt;
  }
  return port;
}

std::optional<Rule> ParseRule(std::string_view text) {
  const size_t schemeEnd = text.find(kSchemeEnd);
  if (schemeEnd == std::string_view::npos || !IsSchemeName(text.substr(0, schemeEnd))) return std::nullopt;
  Rule rule;
  rule.scheme = AsciiLowered(text.substr(0, schemeEnd));
  std::string_view authority = text.substr(schemeEnd + kSchemeEnd.size());
  if (authority.ends_with('/')) authority.remove_suffix(1);

  std::string_view host = authority;
  std::optional<std::string_view> port;  // what follows the port's colon, when there is one
  bool bracketed = false;
  // Brackets come first because an IPv6 literal has colons of its own: "[::1]:8443" gives host
  // "::1" and port "8443", where a split at the first colon would cut the address.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    bracketed = true;
  } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (port) {  // a colon with no number after it is no rule
    rule.port = ParsePort(*port);
    if (!rule.port) return std::nullopt;
  }
  if (bracketed) {
    if (!IsIpv6Literal(host)) return std::nullopt;
  } else if (host.starts_with(kSubdomainsOf)) {
    // What is left must be a plain host name, so "*." and "*.*.example" are refused.
    host.remove_prefix(kSubdomainsOf.size());
    rule.subdomains = true;
    if (!IsHostName(host)) return std::nullopt;
  } else if (!IsHostName(host)) {
    return std::nullopt;
  }
  rule.host = AsciiLowered(host);
  return rule;
}

std::optional<unsigned> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80u;
  if (scheme == "https") return 443u;
  return std::nullopt;
}

// The size test comes first and keeps the index in range. For the domain bank.example (12
// characters), "a.bank.example" has its dot at index 14 - 12 - 1 = 1 and matches; "mybank.example"
// has 'y' there and doesn't, nor does bank.example itself.
bool HostMatches(const Rule& rule, std::string_view host) {
  if (!rule.subdomains) return host == rule.host;
  // At least one label before ".domain".
  return host.size() > rule.host.size() + 1 && host.ends_with(rule.host) &&
         host[host.size() - rule.host.size() - 1] == '.';
}

}  // namespace

bool OriginMatchesRule(const PageOrigin& page, std::string_view ruleText) {
  const std::optional<Rule> rule = ParseRule(ruleText);
  if (!rule || page.host.empty()) return false;
  const std::string scheme = AsciiLowered(page.scheme);
  if (scheme != rule->scheme || !HostMatches(*rule, AsciiLowered(page.host))) return false;
  const std::optional<unsigned> pagePort = page.port ? page.port : DefaultPort(scheme);
  const std::optional<unsigned> rulePort = rule->port ? rule->port : DefaultPort(scheme);
  return pagePort == rulePort;
}

bool OriginMatchesAnyRule(const PageOrigin& page, std::span<const std::string> rules) {
  return std::ranges::any_of(rules, [&](const std::string& rule) { return OriginMatchesRule(page, rule); });
}

std::optional<PageOrigin> ParseOrigin(std::string_view text) {
  std::optional<Rule> origin = ParseRule(text);
  if (!origin || origin->subdomains) return std::nullopt;
  return PageOrigin{std::move(origin->scheme), std::move(origin->host), origin->port};
}

}  // namespace torvadex
