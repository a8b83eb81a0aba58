#pragma once

#include <optional>

#include "host/host_json.h"
#include "host/policy.h"
#include "keys/key_store.h"
#include "serial/serial_device.h"

namespace torvadex::host {

// What the extension learns from the host about the machine: the sites its background judges
// opens by, and for support staff on its diagnostics page the host's version, policy and checks.
// Only the extension writes a connection's first message, so no web page can ask for any of this.

// The origins the policy allows, as the policy lists them; null when the host found no policy it
// trusts, which allows no page.
HostJson AllowedSites(const std::optional<Policy>& policy);

// {"version": "1.0.0.5", "policy": {"AllowedSites": [...], "AllowedComPorts": [...] or null},
//  "keys": {"DEFAULT_MASTER_KEY": {"installed": true, "checkValue": "1A2B3C"}, ...},
//  "keysProblem": null, "testKeys": false, "publicTestKeys": []},
// with "policy": null when the host found none it trusts. The policy holds no secret, and a key
// is shown only by its check value, which banks compare keys by without learning them.
// installed: the system's store, without the public test keys a build for tests puts in place of
// the keys missing there; those keys' names are "publicTestKeys" (always empty in a release).
HostJson DescribeHost(const std::optional<Policy>& policy, const KeyStore& installed);

// The probe's checks on COM<comPort>: a PIN pad reset, then a card reader's status request, each
// waiting kCheckWaitSeconds at most. One line a device, as the probe prints them.
HostJson CheckComPort(SerialDevice& device, int comPort);

inline constexpr int kCheckWaitSeconds = 2;

}  // namespace torvadex::host
