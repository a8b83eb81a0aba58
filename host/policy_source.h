#pragma once

#include <optional>
#include <string>

#include "host/policy.h"

namespace torvadex::host {

// Where the policy lives: natively a file that only root can change, /etc/torvadex/policy.json
// unless a test build's command line names another (see host_options.h). Every folder on its way
// must be root's and writable by nobody else (or sticky, as /tmp), its own folder strictly so,
// and no step may be a link: each is opened below the one before and checked on the open
// descriptor, so nothing can be swapped between the check and the read. On Windows the values
// AllowedSites and AllowedComPorts under HKLM\SOFTWARE\Policies\Torvadex, the key the control's
// site lock reads, and never a file. nullopt when there is none to trust. Natively the file's
// ComPortDevices (see policy.h) are put behind their COM numbers for this process.
std::optional<Policy> LoadPolicy(const std::string& policyFile);

}  // namespace torvadex::host
