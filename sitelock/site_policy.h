#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitelock/page_origin.h"

namespace torvadex {

// The port numbers a policy may name: iComPort is a 16-bit signed number, and COM0 names no port.
inline constexpr int kLowestComPort = 1;
inline constexpr int kHighestComPort = 32767;

constexpr bool IsComPortNumber(long long number) { return number >= kLowestComPort && number <= kHighestComPort; }

// What the deployer allows: the origins of the pages that may drive the devices and the COM
// port numbers that any method may open. A list left out restricts nothing; a list given but
// empty allows nothing.
struct SitePolicy {
  std::optional<std::vector<std::string>> allowedSites;
  std::optional<std::vector<int>> allowedComPorts;

  // Whether a caller may use the devices. An untrusted caller (a host that asked for safety for
  // untrusted callers, or a web page whether its host asked or not) is allowed only for a page
  // whose origin is on the list, and refused with no page known. Any other is a program on the
  // terminal (a script host, a local application), which could open the ports itself, and is
  // allowed. page is the calling document's origin, if there is one.
  bool PermitsCaller(bool untrustedCaller, const std::optional<PageOrigin>& page) const;

  bool PermitsComPort(int number) const;

  // The rule a refusal met, in words for the support trace: the policy value and what it holds.
  std::string ComPortRefusal(int number) const;
  std::string CallerRefusal(const std::optional<PageOrigin>& page) const;
};

// The port numbers of a list such as "3, 5;7 9": separated by commas, semicolons or white
// space. An entry that is not a number from 1 to 32767 is left out, so it allows nothing.
std::vector<int> ParseComPortList(std::string_view text);

}  // namespace torvadex
