#include "host/diagnostics.h"

#include <string>

#include "host/host_version.h"
#include "probe/port_check.h"
#include "serial/port_busy.h"

namespace torvadex::host {
namespace {

HostJson SitesJson(const Policy& policy) {
  if (!policy.allowedSites) return HostJson();
  HostJson sites = HostJson::array();
  for (const std::string& site : *policy.allowedSites) sites.push_back(HostJson::string_t(site));
  return sites;
}

HostJson PolicyJson(const Policy& policy) {
  HostJson json = HostJson::object();
  json["AllowedSites"] = SitesJson(policy);
  json["AllowedComPorts"] = nullptr;
  if (policy.allowedComPorts) {
    json["AllowedComPorts"] = HostJson::array();
    for (const int port : *policy.allowedComPorts) json["AllowedComPorts"].push_back(port);
  }
  return json;
}

}  // namespace

HostJson AllowedSites(const std::optional<Policy>& policy) { return policy ? SitesJson(*policy) : HostJson(); }

HostJson DescribeHost(const std::optional<Policy>& policy) {
  HostJson description = HostJson::object();
  description["version"] = TORVADEX_HOST_VERSION;
  description["policy"] = policy ? PolicyJson(*policy) : HostJson();
  return description;
}

HostJson CheckComPort(SerialDevice& device, int comPort) {
  const probe::CheckSettings settings{.portName = "COM" + std::to_string(comPort), .timeoutSeconds = kCheckWaitSeconds};
  HostJson lines = HostJson::array();
  for (const auto kind : {probe::ProbedDevice::kPinPad, probe::ProbedDevice::kCardReader}) {
    const probe::CheckOutcome outcome =
        probe::CheckPort(device, kind, settings, probe::SteadyClockMs, PortHeldElsewhere);
    lines.push_back(HostJson::string_t(probe::DescribeOutcome(kind, settings, outcome)));
  }
  return lines;
}

}  // namespace torvadex::host
