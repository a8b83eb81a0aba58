/*
 * Reads the policy text twice over, once for the sites and ports and once for the device paths
 * behind COM numbers, and judges a page's origin against the result. Both parsers give nullopt for
 * an entry of the wrong JSON type, never a partial result. PermitsOrigin takes that optional as it
 * is, so an unreadable policy refuses the page.
 */
#include "host/policy.h"

#include "host/host_json.h"
#include "host/message_limits.h"
#include "serial/com_port_name.h"
#include "sitelock/origin_match.h"
#include "sitelock/site_policy.h"

namespace torvadex::host {

std::optional<Policy> ParsePolicy(std::string_view json) {
  const HostJson document = ParseJson(json);
  if (!document.is_object()) return std::nullopt;
  // The two defaults differ: without AllowedSites the list exists but is empty, while without
  // AllowedComPorts there is no port list at all, a difference PortPolicyOf in session.cpp depends
  // on.
  Policy policy{.allowedSites = std::vector<std::string>{}, .allowedComPorts = std::nullopt};
  if (const auto sites = document.find("AllowedSites"); sites != document.end()) {
    if (!sites->is_array()) return std::nullopt;
    for (const HostJson& site : *sites) {
      if (!site.is_string()) return std::nullopt;
      const auto& text = site.get_ref<const HostJson::string_t&>();
      policy.allowedSites->emplace_back(text.begin(), text.end());
    }
  }
  if (const auto ports = document.find("AllowedComPorts"); ports != document.end()) {
    if (!ports->is_array()) return std::nullopt;
    policy.allowedComPorts.emplace();
    for (const HostJson& port : *ports) {
      if (!port.is_number_integer()) return std::nullopt;
      // An integer outside the COM range is dropped and the rest of the list still counts, whereas
      // a string or a fraction has already failed the whole policy.
      if (const auto number = IntegerWithin(port, kLowestComPort, kHighestComPort)) {
        policy.allowedComPorts->push_back(static_cast<int>(*number));
      }
    }
  }
  return policy;
}

std::optional<ComPortDevices> ParseComPortDevices(std::string_view json) {
  const HostJson document = ParseJson(json);
  if (!document.is_object()) return std::nullopt;
  ComPortDevices devices;
  const auto entry = document.find("ComPortDevices");
  // A missing entry is an empty mapping, not a failure: LoadPolicy gives up on nullopt and would
  // otherwise refuse each file without ComPortDevices.
  if (entry == document.end()) return devices;
  if (!entry->is_object()) return std::nullopt;
  for (const auto& [name, path] : entry->items()) {
    const std::optional<int> number = ComPortNumber(std::string_view(name.data(), name.size()));
    if (!number || !path.is_string()) return std::nullopt;
    const auto& text = path.get_ref<const HostJson::string_t&>();
    // A zero inside would cut the path where the driver reads it, naming another device.
    if (text.empty() || text.front() != '/' || text.find('\0') != HostJson::string_t::npos) return std::nullopt;
    devices.emplace_back(*number, std::string(text.begin(), text.end()));
  }
  return devices;
}

bool PermitsOrigin(const std::optional<Policy>& policy, std::string_view origin) {
  const std::optional<PageOrigin> page = ParseOrigin(origin);
  // The order matters: policy is tested before it is dereferenced, and page is empty when the
  // origin did not parse.
  return policy && policy->allowedSites && page && policy->PermitsCaller(/*untrustedCaller=*/true, page);
}

}  // namespace torvadex::host
