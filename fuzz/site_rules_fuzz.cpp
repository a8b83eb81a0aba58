// The site lock's rules on arbitrary text: a rule of another shape than scheme://host[:port] or
// scheme://*.domain[:port] (with at most a trailing '/') matches nothing, and an origin as the
// browser reports it matches itself as a rule. Input: the rule, a line end, the origin.
#include <algorithm>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sitelock/origin_match.h"

namespace {

// What no matching rule can hold, whatever else it is.
bool PlainlyMisshapen(std::string_view rule) {
  if (rule.ends_with('/')) rule.remove_suffix(1);
  const size_t authority = rule.find("://");
  if (authority == std::string_view::npos) return true;
  const std::string_view rest = rule.substr(authority + 3);
  return rest.empty() || rest.ends_with(':') || rest.ends_with("[]") ||
         std::ranges::any_of(rest, [](char c) { return c == '/' || c == '@' || c == '?' || c == '#' || c == ' '; }) ||
         (rest.starts_with('[') && rest.find(':') > rest.find(']'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = std::min(input.find('\n'), input.size());
  const std::string_view rule = input.substr(0, split);
  const std::string_view originText = input.substr(std::min(split + 1, input.size()));

  const std::optional<torvadex::PageOrigin> origin = torvadex::ParseOrigin(originText);
  if (!origin) return 0;
  torvadex::fuzzing::Require(torvadex::OriginMatchesRule(*origin, originText));
  if (torvadex::OriginMatchesRule(*origin, rule)) torvadex::fuzzing::Require(!PlainlyMisshapen(rule));
  return 0;
}
