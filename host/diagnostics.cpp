/*
 * Turns the host's policy, its installed keys and the state of a serial port into JSON for the
 * extension. The description is built from one object per subject, and a null marks what does not
 * exist, as opposed to an empty list. The site list has a single conversion, used both on its own
 * and inside the full description, so the two cannot differ.
 */
#include "host/diagnostics.h"

#include <span>
#include <string>
#include <utility>

#include "host/host_version.h"
#include "keys/build_key_store.h"
#include "keys/check_value.h"
#include "keys/key_set.h"
#include "probe/port_check.h"
#include "serial/port_busy.h"

namespace torvadex::host {
namespace {

HostJson SitesJson(const Policy& policy) {
  // A policy without a site list gives null, while a list with no sites gives [].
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

// The keys by name, each shown by its check value alone, and the names of the public test keys
// that stand in for missing ones in a build for tests.
void DescribeKeys(const KeyStore& installed, HostJson& description) {
  KeySet keys;
  // A reported problem does not stop the description: each key still gets its entry, from whatever
  // the set holds after the read.
  const std::string problem = installed.Read(keys);
  HostJson byName = HostJson::object();
  HostJson standIns = HostJson::array();
  for (const PadKey key : kPadKeys) {
    const HostJson::string_t name(PadKeyName(key));
    HostJson entry = HostJson::object();
    entry["installed"] = keys.Has(key);
    if (keys.Has(key)) {
      // The key's bytes go only into the check value, and Find is used only once Has has confirmed
      // the key.
      entry["checkValue"] = HostJson::string_t(KeyCheckValue(std::span<const uint8_t>(keys.Find(key), PadKeyLength(key))));
    } else if (kTestKeysBuild) {
      standIns.push_back(name);
    }
    byName[name] = std::move(entry);
  }
  description["keys"] = std::move(byName);
  description["keysProblem"] = problem.empty() ? HostJson() : HostJson(HostJson::string_t(problem));
  description["testKeys"] = kTestKeysBuild;
  description["publicTestKeys"] = std::move(standIns);
}

}  // namespace

// Null has two causes here: no policy at all, or a policy without a site list.
HostJson AllowedSites(const std::optional<Policy>& policy) { return policy ? SitesJson(*policy) : HostJson(); }

HostJson DescribeHost(const std::optional<Policy>& policy, const KeyStore& installed) {
  HostJson description = HostJson::object();
  description["version"] = TORVADEX_HOST_VERSION;
  description["policy"] = policy ? PolicyJson(*policy) : HostJson();
  DescribeKeys(installed, description);
  return description;
}

HostJson CheckComPort(SerialDevice& device, int comPort) {
  // For comPort 3 the port name is "COM3". Both checks share these settings, so each gets the full
  // waiting time.
  const probe::CheckSettings settings{.portName = "COM" + std::to_string(comPort), .timeoutSeconds = kCheckWaitSeconds};
  HostJson lines = HostJson::array();
  // The checks run one after the other on the same device, and the lines come back in this order.
  for (const auto kind : {probe::ProbedDevice::kPinPad, probe::ProbedDevice::kCardReader}) {
    const probe::CheckOutcome outcome =
        probe::CheckPort(device, kind, settings, probe::SteadyClockMs, PortHeldElsewhere);
    lines.push_back(HostJson::string_t(probe::DescribeOutcome(kind, settings, outcome)));
  }
  return lines;
}

}  // namespace torvadex::host
