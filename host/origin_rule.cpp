/*
 * Parses origins and matches them against a list of rules. Origins and rules pass through the same
 * two steps, SplitOrigin for the scheme and the authority, then ParseAuthority for the host and
 * port, so both reach one normal form and can be compared field by field. RuleMatches adds the
 * wildcard form on top, and whatever fails to parse matches nothing.
 */
#include "host/origin_rule.h"

#include <algorithm>
#include <charconv>

namespace torvadex::host {
namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kWildcardLabel = "*.";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kLargestPort = 65535;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Knows lower-case hex digits only, as IsNameCharacter knows lower-case letters only;
// ParseAuthority lowers the host before either is asked.
bool IsIpv6Character(char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' || c == '.'; }

// A host as it may appear in an origin: labels of letters, digits and '-' joined by single dots,
// or an IPv6 literal in brackets. Percent escapes and anything else are refused outright.
bool IsHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // The size test refuses "[]", which has nothing between its brackets.
    return host.size() > 2 && host.back() == ']' &&
           std::all_of(host.begin() + 1, host.end() - 1, IsIpv6Character);
  }
  if (!std::all_of(host.begin(), host.end(), IsNameCharacter)) return false;
  return host.front() != '.' && host.back() != '.' && host.find("..") == std::string_view::npos;
}

std::optional<int> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return kHttpPort;
  if (scheme == "https") return kHttpsPort;
  return std::nullopt;
}

std::optional<int> ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character it cannot use and accepts a minus sign. So "80a" is
  // refused because end falls short, and "-1" because it is below 1.
  if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > kLargestPort) {
    return std::nullopt;
  }
  return port;
}

// The authority "host[:port]" split, the port made explicit.
std::optional<Origin> ParseAuthority(std::string scheme, std::string_view authority, int defaultPort) {
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user information
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  std::string_view host = authority;
  int port = defaultPort;
  // A colon separates a port only when it follows the closing bracket. In "[::1]:8080" the bracket
  // is at 4 and the colon at 5, so the port is 8080; in "[::1]" the last colon is at 3, so the
  // whole text is the host and the default port stays.
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    host = authority.substr(0, colon);
    const auto parsed = ParsePort(authority.substr(colon + 1));
    if (!parsed) return std::nullopt;
    port = *parsed;
  }
  std::string lowered = Lowered(host);
  if (!IsHost(lowered)) return std::nullopt;
  return Origin{std::move(scheme), std::move(lowered), port};
}

// scheme and authority of "scheme://authority[/]", the scheme lowered and known.
std::optional<std::pair<std::string, std::string_view>> SplitOrigin(std::string_view text) {
  const size_t separator = text.find(kSchemeSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  std::string scheme = Lowered(text.substr(0, separator));
  if (!DefaultPort(scheme)) return std::nullopt;
  std::string_view authority = text.substr(separator + kSchemeSeparator.size());
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.find_first_of("/?#\\") != std::string_view::npos) return std::nullopt;
  return std::pair{std::move(scheme), authority};
}

bool RuleMatches(const Origin& origin, std::string_view rule) {
  auto split = SplitOrigin(rule);
  if (!split) return false;
  auto& [scheme, authority] = *split;
  // Has a value for each scheme SplitOrigin lets through, and must be read before scheme is moved
  // away.
  const int defaultPort = *DefaultPort(scheme);
  if (!authority.starts_with(kWildcardLabel)) {
    const auto exact = ParseAuthority(std::move(scheme), authority, defaultPort);
    return exact && *exact == origin;
  }
  // Only the leading "*." is cut off. A second wildcard, as in "*.*.example", stays in the host
  // and fails IsHost, since '*' is no name character.
  const auto domain = ParseAuthority(std::move(scheme), authority.substr(kWildcardLabel.size()), defaultPort);
  if (!domain || domain->host.front() == '[' || domain->scheme != origin.scheme || domain->port != origin.port) {
    return false;
  }
  // The leading dot keeps the match on a label boundary. For "*.bank.example" the suffix is
  // ".bank.example": "counter.bank.example" ends with it, "otherbank.example" does not, and
  // "bank.example" is too short.
  const std::string suffix = "." + domain->host;
  return origin.host.size() > suffix.size() && origin.host.ends_with(suffix);
}

}  // namespace

std::optional<Origin> ParseOrigin(std::string_view text) {
  auto split = SplitOrigin(text);
  if (!split) return std::nullopt;
  auto& [scheme, authority] = *split;
  const int defaultPort = *DefaultPort(scheme);
  return ParseAuthority(std::move(scheme), authority, defaultPort);
}

bool OriginAllowed(const Origin& origin, std::span<const std::string> rules) {
  // An empty list allows no origin.
  return std::any_of(rules.begin(), rules.end(), [&](const std::string& rule) { return RuleMatches(origin, rule); });
}

}  // namespace torvadex::host
