#pragma once

#include <optional>
#include <string>

#include "host/policy.h"

namespace torvadex::host {

// Where the policy lives: natively a file that only root can change, /etc/torvadex/policy.json
// unless the host's command line names another (see host_options.h); on Windows the values
// AllowedSites and AllowedComPorts under HKLM\SOFTWARE\Policies\Torvadex, the key the control's
// site lock reads, and never a file. nullopt when there is none to trust. Natively the file's
// ComPortDevices (see policy.h) are put behind their COM numbers for this process.
std::optional<Policy> LoadPolicy(const std::string& policyFile);

}  // namespace torvadex::host
