#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvadex::host {

// What the deployer allows the browser bridge: the origins of the pages that may use the devices
// and the COM port numbers any method may open. The host refuses every page when there is no
// policy: unlike the control, the bridge has no earlier behaviour to keep.
struct Policy {
  std::vector<std::string> allowedSites;
  std::optional<std::vector<int>> allowedComPorts;  // nullopt: every port

  bool PermitsComPort(int number) const;
};

// The policy file's content, {"AllowedSites": ["https://counter.bank.example"], "AllowedComPorts": [1, 2]}.
// nullopt when it is not such an object: a policy that cannot be read allows nothing.
std::optional<Policy> ParsePolicy(std::string_view json);

// The port numbers of a list such as "3, 5;7 9": separated by commas, semicolons or white space.
// An entry that is not a number from 1 to 32767 is left out, so it allows nothing.
std::vector<int> ParseComPortList(std::string_view text);

}  // namespace torvadex::host
