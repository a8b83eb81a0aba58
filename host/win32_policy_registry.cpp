#include "host/policy_source.h"
#include "sitelock/win32_site_policy_registry.h"

namespace torvadex::host {

// The site lock's reader. A key without either value is no policy for the bridge, and one that
// names no sites allows no page.
std::optional<Policy> LoadPolicy(const std::string&) {
  Policy policy = ReadSitePolicy();
  if (!policy.allowedSites && !policy.allowedComPorts) return std::nullopt;
  if (!policy.allowedSites) policy.allowedSites.emplace();
  return policy;
}

}  // namespace torvadex::host
