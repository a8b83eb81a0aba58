#pragma once

#include <optional>
#include <string_view>

#include "sitelock/site_policy.h"

namespace torvadex::host {

// What the deployer allows the browser bridge: the site lock's policy of pages and ports. The
// host refuses every page when there is no policy or it names no sites: unlike the control, the
// bridge has no earlier behaviour to keep, so a policy the host reads always has a site list.
using Policy = SitePolicy;

// The policy file's content, {"AllowedSites": ["https://counter.bank.example"], "AllowedComPorts": [1, 2]}.
// nullopt when it is not such an object: a policy that cannot be read allows nothing.
std::optional<Policy> ParsePolicy(std::string_view json);

// Whether the page of this origin, as the browser reported it, may use the devices.
bool PermitsOrigin(const std::optional<Policy>& policy, std::string_view origin);

}  // namespace torvadex::host
