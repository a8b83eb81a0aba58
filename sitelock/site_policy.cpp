#include "sitelock/site_policy.h"

#include <algorithm>
#include <charconv>

#include "sitelock/origin_match.h"

namespace torvadex {
namespace {

constexpr std::string_view kPortSeparators = ",; \t\r\n";

}  // namespace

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
    const size_t end = std::min(text.find_first_of(kPortSeparators, start), text.size());
    const std::string_view entry = text.substr(start, end - start);
    int number = 0;
    const auto [last, error] = std::from_chars(entry.data(), entry.data() + entry.size(), number);
    if (!entry.empty() && error == std::errc() && last == entry.data() + entry.size() &&
        IsComPortNumber(number)) {
      numbers.push_back(number);
    }
    start = end + 1;
  }
  return numbers;
}

}  // namespace torvadex
