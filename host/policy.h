#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sitelock/site_policy.h"

namespace torvadex::host {

// What the deployer allows the browser bridge: the site lock's policy of pages and ports. The
// host refuses every page when there is no policy or it names no sites: unlike the control, the
// bridge has no earlier behaviour to keep, so a policy the host reads always has a site list.
using Policy = SitePolicy;

// The policy file's content, {"AllowedSites": ["https://counter.bank.example"], "AllowedComPorts": [1, 2]}.
// nullopt when it is not such an object: a policy that cannot be read allows nothing.
std::optional<Policy> ParsePolicy(std::string_view json);

// The devices a POSIX policy file puts behind COM numbers, {"ComPortDevices": {"COM3": "/dev/ttyUSB0"}}:
// a USB adapter or a second card gets its COM number from the deployer's file, since a browser
// passes its own environment (TORVADEX_COM<n>) on to the host only when it was started with it.
// Names as the control forms them, absolute paths with no zero character; nullopt when the entry
// is anything else, which makes the whole file untrusted. Empty without the entry.
using ComPortDevices = std::vector<std::pair<int, std::string>>;
std::optional<ComPortDevices> ParseComPortDevices(std::string_view json);

// Whether the page of this origin, as the browser reported it, may use the devices.
bool PermitsOrigin(const std::optional<Policy>& policy, std::string_view origin);

}  // namespace torvadex::host
