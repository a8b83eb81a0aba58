/*
 * Checks callers and COM port numbers against the two lists of a policy and words the refusals.
 * The checks look first at whether a list is given at all, while the refusal texts write a missing
 * list like an empty one, as "(empty)". Page origins go through OriginMatchesAnyRule, and
 * ParseComPortList makes numbers of the kind that PermitsComPort looks up.
 */
#include "sitelock/site_policy.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "sitelock/origin_match.h"

namespace torvadex {
namespace {

constexpr std::string_view kPortSeparators = ",; \t\r\n";

template <typename Entry>
std::string Listed(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    if (!text.empty()) text += ", ";
    if constexpr (std::is_same_v<Entry, int>) {
      text += std::to_string(entry);
    } else {
      text += entry;
    }
  }
  return text.empty() ? "(empty)" : text;
}

// Built by appending: GCC 12 at -O3 warns of an overlap inside chained std::string additions.
std::string OriginText(const PageOrigin& page) {
  std::string text = page.scheme;
  text += "://";
  text += page.host;
  if (page.port) {
    text += ':';
    text += std::to_string(*page.port);
  }
  return text;
}

}  // namespace

std::string SitePolicy::ComPortRefusal(int number) const {
  std::string text = "COM";
  text += std::to_string(number);
  text += " not in AllowedComPorts ";
  text += Listed(allowedComPorts.value_or(std::vector<int>{}));
  return text;
}

std::string SitePolicy::CallerRefusal(const std::optional<PageOrigin>& page) const {
  std::string text = page ? "origin " : "no page origin known,";
  if (page) {
    text += OriginText(*page);
    text += " not in";
  }
  text += " AllowedSites ";
  text += Listed(allowedSites.value_or(std::vector<std::string>{}));
  return text;
}

bool SitePolicy::PermitsCaller(bool untrustedCaller, const std::optional<PageOrigin>& page) const {
  if (!allowedSites || !untrustedCaller) return true;
  return page && OriginMatchesAnyRule(*page, *allowedSites);
}

bool SitePolicy::PermitsComPort(int number) const {
  return !allowedComPorts || std::ranges::find(*allowedComPorts, number) != allowedComPorts->end();
}

std::vector<int> ParseComPortList(std::string_view text) {
  std::vector<int> numbers;
  size_t start = 0;
  while (start < text.size()) {
    // The last entry has no separator after it, so npos becomes the end of the text and the next
    // start lies past it. "3, 5" gives "3", an empty entry between comma and space, and "5".
    const size_t end = std::min(text.find_first_of(kPortSeparators, start), text.size());
    const std::string_view entry = text.substr(start, end - start);
    int number = 0;
    const auto [last, error] = std::from_chars(entry.data(), entry.data() + entry.size(), number);
    // A number must fill its entry: "7x" stops before the end, and "-3" parses but is out of
    // range.
    if (!entry.empty() && error == std::errc() && last == entry.data() + entry.size() &&
        IsComPortNumber(number)) {
      numbers.push_back(number);
    }
    start = end + 1;
  }
  return numbers;
}

}  // namespace torvadex
