#!/usr/bin/env python3
"""The Firefox policy that ships for Linux (browser/install/linux/firefox/policies.json), in place
for headless Firefox ESR, on a profile that holds another add-on:

- with the policy, the extension comes from the policy's install_url, and the browser's first
  page creates its object once it is there and resets the PIN pad; the other add-on reaches no page, and
  Marionette, the remote protocol that loads temporary add-ons, does not start when asked;
- without it, the same profile has the other add-on mark the page and Marionette listening: the
  run with the policy could tell;
- the Windows policy file sets the same policies.

The test gives the policy the deployment's values of its own: its server for the install_url, its
site for the counter's, and no signature requirement, since its extension is not signed (the lock
stays, with that value).

  firefox_policy_test.py <torvadex-host> <torvadex-sim> <built extension> <its .xpi> <torvadex.js> <work folder>"""

import json
import os
import re
import sys

from bridge_fixtures import HERE, PIN_PAD_PORT, Bench, Device, Site, fail, skip_unless_root
from browsers import MARIONETTE_PORT_FILE, Firefox

INSTALL = os.path.join(HERE, "..", "..", "browser", "install")
LINUX_POLICY = os.path.join(INSTALL, "linux", "firefox", "policies.json")
WINDOWS_POLICY = os.path.join(INSTALL, "windows", "firefox", "browser-policy.reg")
ANOTHER_ADD_ON = os.path.join(HERE, "other_extension")
SIGNATURES = "xpinstall.signatures.required"
INSTALL_LIMIT_S = 60  # for the policy's install, which a busy machine delays by seconds


def windows_policies(path):
    """The Firefox policies a .reg file sets: JSON texts as Firefox reads them, dwords as booleans."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    policies = {}
    for name, quoted, dword in re.findall(r'^"(\w+)"=(?:"(.*)"|dword:([0-9a-f]{8}))\r?$', text, re.M):
        policies[name] = json.loads(quoted.replace('\\"', '"')) if dword == "" else bool(int(dword, 16))
    return policies


def for_the_test(policy, extension, site):
    """The shipped policy with the test's deployment values."""
    settings = policy["policies"]["ExtensionSettings"][extension]
    settings["install_url"] = site.origin + "/torvadex.xpi"
    settings["runtime_allowed_hosts"] = [site.origin.rsplit(":", 1)[0]]  # Firefox's host patterns name no port
    policy["policies"]["Preferences"][SIGNATURES]["Value"] = False
    return policy


def main():
    host, sim, extension, xpi, script, work_root = (os.path.abspath(arg) for arg in sys.argv[1:7])
    skip_unless_root()
    with open(LINUX_POLICY) as f:
        shipped = json.load(f)
    if windows_policies(WINDOWS_POLICY) != shipped["policies"]:
        fail("%s sets other policies than %s: %s" % (WINDOWS_POLICY, LINUX_POLICY,
                                                     json.dumps(windows_policies(WINDOWS_POLICY))))
    print("ok: the Windows policy file sets the policies of the Linux one")
    # What the run below can't show, since its extension is not signed: an unsigned add-on, which
    # could claim the extension's ID, can't be installed, and no one can change that.
    if shipped["policies"].get("Preferences", {}).get(SIGNATURES) != {"Value": True, "Status": "locked"}:
        fail("%s leaves unsigned add-ons possible" % LINUX_POLICY)

    browser = Firefox(extension)
    browser.profile_extensions = [ANOTHER_ADD_ON]  # the extension itself comes by the policy
    browser.marionette = True
    site = Site({"/first_call.html": os.path.join(HERE, "first_call.html"), "/torvadex.js": script,
                 "/torvadex.xpi": xpi})
    bench = Bench("firefox-policy", browser, host, work_root, site.origin)
    try:
        folder = bench.profile("without-policy")
        result = browser.run(folder, site.origin + "/first_call.html", site)
        marionette = os.path.exists(os.path.join(folder, "profile", MARIONETTE_PORT_FILE))
        if result != {"opened": False, "error": "extension not installed", "anotherAddOn": True} or not marionette:
            fail("without the policy the page got %s, Marionette %s" % (json.dumps(result),
                                                                      "listening" if marionette else "off"))
        print("ok: without the policy the other add-on marks the page and Marionette listens")

        folder = bench.profile("with-policy")
        browser.set_enterprise_policy(folder, for_the_test(shipped, browser.identity(), site))
        pad = bench.devices(sim, {PIN_PAD_PORT: ("pad", "model pinpad")})[PIN_PAD_PORT]
        result = browser.run(folder, site.origin + "/first_call.html?installing=%d" % INSTALL_LIMIT_S, site)
        marionette = os.path.exists(os.path.join(folder, "profile", MARIONETTE_PORT_FILE))
        if result != {"opened": True, "iStatus": 0, "anotherAddOn": False} or marionette:
            fail("with the policy the page got %s, Marionette %s" % (json.dumps(result),
                                                                   "listening" if marionette else "off"))
        received, _ = pad.finish(stop=True)
        if not received:
            fail("the PIN pad got nothing from the page")
        print("ok: with the policy the extension it installs served the browser's first page, the other add-on "
              "reached no page and Marionette did not start")
        return 0
    finally:
        Device.stop_all()
        site.close()
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
