#include "host/policy.h"

#include <algorithm>
#include <charconv>

#include "host/host_json.h"

namespace torvadex::host {
namespace {

constexpr int kLowestComPort = 1;
constexpr int kHighestComPort = 32767;
constexpr std::string_view kListSeparators = ",; \t\r\n";

bool IsComPort(int64_t number) { return number >= kLowestComPort && number <= kHighestComPort; }

}  // namespace

bool Policy::PermitsComPort(int number) const {
  return !allowedComPorts || std::find(allowedComPorts->begin(), allowedComPorts->end(), number) != allowedComPorts->end();
}

std::optional<Policy> ParsePolicy(std::string_view json) {
  const HostJson document = HostJson::parse(json.begin(), json.end(), nullptr, false);
  if (!document.is_object()) return std::nullopt;
  Policy policy;
  if (const auto sites = document.find("AllowedSites"); sites != document.end()) {
    if (!sites->is_array()) return std::nullopt;
    for (const HostJson& site : *sites) {
      if (!site.is_string()) return std::nullopt;
      const auto& text = site.get_ref<const HostJson::string_t&>();
      policy.allowedSites.emplace_back(text.begin(), text.end());
    }
  }
  if (const auto ports = document.find("AllowedComPorts"); ports != document.end()) {
    if (!ports->is_array()) return std::nullopt;
    policy.allowedComPorts.emplace();
    for (const HostJson& port : *ports) {
      if (!port.is_number_integer()) return std::nullopt;
      const int64_t number = port.get<int64_t>();
      if (IsComPort(number)) policy.allowedComPorts->push_back(static_cast<int>(number));
    }
  }
  return policy;
}

std::vector<int> ParseComPortList(std::string_view text) {
  std::vector<int> ports;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find_first_of(kListSeparators, start), text.size());
    const std::string_view entry = text.substr(start, end - start);
    int number = 0;
    const auto [last, error] = std::from_chars(entry.data(), entry.data() + entry.size(), number);
    if (!entry.empty() && error == std::errc() && last == entry.data() + entry.size() && IsComPort(number)) {
      ports.push_back(number);
    }
    start = end + 1;
  }
  return ports;
}

}  // namespace torvadex::host
