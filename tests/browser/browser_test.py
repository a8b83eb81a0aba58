#!/usr/bin/env python3
"""The browser bridge in a real browser, headless Chromium or Firefox ESR, from the same sources:
the extension built for that browser and torvadex-host installed for a test profile only.

- without the host the page is told "host not installed";
- a page from an origin off the policy's list is refused, and the simulated devices receive nothing;
- the page on the list runs the counter flow against the simulated card reader/writer and PIN pad
  (the PIN block decrypted by the test with OpenSSL), is refused a COM port off the list, and
  finds the members under any case of their names;
- the browser example (examples/) tells the teller why a call failed: the PIN pad on no port, the
  customer cancelled;
- a page off the list that asks for 500 objects at once never has more than the extension's bound
  of hosts running, none 5 s after, and none at all once the refusal is known; the page on the list
  asking for as many gets "too many objects" beyond its tab's bound and then runs the flow in the
  same browser, refused a 1 MB put with the object still usable;
- a page that goes while its method waits on the device frees the port at once;
- the extension's diagnostics page shows the host and its policy and runs the probe's checks.

  browser_test.py chromium|firefox <torvadex-host> <torvadex-sim> <built extension> <torvadex.js> <work folder>

The host's policy is the test's own (bridge_fixtures.Bench), so the test runs as root only (and
then passes --no-sandbox to Chromium)."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

from bridge_fixtures import (CARD_READER_PORT, HERE, PIN_PAD_PORT, PAD_SCENARIO, READER_SCENARIO, Bench, Device,
                             HostWatch, Site, check_counter_flow, fail, skip_unless_root, wait_until_free,
                             with_diagnostics_reporter)
from browsers import BROWSERS

install = os.path.join(HERE, "..", "..", "browser", "install")
PAGES = ("counter_flow.html", "closed_mid_call.html", "sandboxed_frame.html", "first_call.html", "flood.html")
FLOOD = 500           # objects a page asks for at once
MAX_OBJECTS_PER_TAB, MAX_HOSTS = 4, 16  # the extension's bounds (admission.js)
TOO_MANY = "too many objects"
HOSTS_GONE_S = 5
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "counter-browser.html")
EXAMPLE_DRIVER = "example_driver.js"
NO_PAD, CUSTOMER_CANCELLED = "The PIN pad is not connected to COM2.", "The customer cancelled."
NO_PIN = 3  # the example's outcome when no PIN block came


def check_manifest(browser):
    """No other extension and no web page may message the extension directly."""
    if browser.manifest.get("externally_connectable") != {"ids": [], "matches": []}:
        fail("the extension's manifest lets others connect: %s" % json.dumps(browser.manifest.get("externally_connectable")))


def check_blocking(path, text):
    """A Chromium browser policy blocks every other extension and developer mode (where an unpacked
    copy with the published key would have the same ID), for every browser it configures."""
    if path.endswith(".json"):
        policy = json.loads(text)
        settings, developer_mode = policy["ExtensionSettings"], policy.get("ExtensionDeveloperModeSettings")
    else:  # a .reg file: each browser's key holds the settings as a JSON string
        values = re.findall(r'^"ExtensionSettings"="(.*)"\r?$', text, re.M)
        every = [json.loads(value.replace('\\"', '"')) for value in values]
        modes = re.findall(r'^"ExtensionDeveloperModeSettings"=dword:(\w+)\r?$', text, re.M)
        if not every or len(every) != len(modes) or len(set(modes)) != 1:
            fail("%s does not set developer mode for every browser it configures" % path)
        if len(set(json.dumps(each, sort_keys=True) for each in every)) != 1:
            fail("%s sets other extension settings for each browser" % path)
        settings, developer_mode = every[0], int(modes[0], 16)
    if settings.get("*") != {"installation_mode": "blocked"} or developer_mode != 1:
        fail("%s lets other extensions or developer mode in" % path)


def check_installation_files(browser):
    """The host manifests and browser policies that ship for this browser name its extension."""
    firefox = browser.name == "firefox"
    for path in glob.glob(os.path.join(install, "*", "**", "*"), recursive=True):
        if os.path.isdir(path) or (os.sep + "firefox" + os.sep in path) != firefox:
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        names_a_host = any(field in text for field in ("allowed_origins", "allowed_extensions", "ExtensionSettings"))
        if names_a_host and browser.identity() not in text:
            fail("%s does not name the extension %s" % (path, browser.identity()))
        if not firefox and "ExtensionSettings" in text:
            check_blocking(path, text)


def served_example(work):
    """The browser example as it ships, with the test's driver in place of the teller's click."""
    with open(EXAMPLE) as f:
        page = f.read()
    path = os.path.join(work, "counter-browser.html")
    with open(path, "w") as f:
        f.write(page.replace("</body>", '<script src="%s"></script>\n</body>' % EXAMPLE_DRIVER))
    return path


def main():
    kind = sys.argv[1]
    host, sim, extension, script, work_root = (os.path.abspath(arg) for arg in sys.argv[2:7])
    skip_unless_root()
    browser = BROWSERS[kind](extension)
    program = {"chromium": "chromium", "firefox": "firefox-esr"}[kind]
    if shutil.which(program) is None:
        fail("%s is not installed (run.sh installs it)" % program)
    check_manifest(browser)
    check_installation_files(browser)
    files = {"/" + page: os.path.join(HERE, page) for page in PAGES}
    files["/torvadex.js"] = script
    files["/" + EXAMPLE_DRIVER] = os.path.join(HERE, EXAMPLE_DRIVER)
    held_while_waiting = []
    freed_after_going = []
    reader_in_call = []

    def on_report(name, report):
        # The closing page waits for this answer before it goes, and the browser stays until the
        # page that follows has its answer: the host ends by itself, not with the browser.
        if reader_in_call and name == "waiting":
            held_while_waiting.append(reader_in_call[0].held())
        if reader_in_call and name == "result" and report.get("gone"):
            freed_after_going.append(wait_until_free(reader_in_call[0]))

    waves = {}

    def on_flood(name, report):
        # The flooding page waits for this answer: the test looks at the hosts meanwhile.
        if name == "wave1":
            waves[name] = {"tally": report["tally"], "peak": watch.restart_peak()}
            time.sleep(HOSTS_GONE_S)
            waves[name]["left"] = watch.count()
            watch.restart_peak()
        elif name == "wave2":
            waves[name] = {"tally": report["tally"], "peak": watch.restart_peak()}

    allowed, refused = Site(files, on_report), Site(files, on_flood)
    bench = Bench(kind, browser, host, work_root, allowed.origin)
    work, profile = bench.work, bench.profile
    files["/counter-browser.html"] = served_example(work)
    watch = HostWatch(host, bench.policy)
    try:
        # A browser without the host installed says so.
        result = browser.run(profile("bare", with_host=False), allowed.origin + "/counter_flow.html", allowed)
        if result.get("error") != "host not installed":
            fail("a browser without the host gave " + json.dumps(result))
        print("ok: without the host the page is told 'host not installed'")

        # A page off the list: refused, and no device hears a byte.
        devices = bench.devices(sim, {CARD_READER_PORT: ("idle-reader", "model cardreader"),
                                         PIN_PAD_PORT: ("idle-pad", "model pinpad")})
        result = browser.run(profile("refused"), refused.origin + "/counter_flow.html", refused)
        if result != {"opened": False, "error": "origin not allowed", "reason": 1}:
            fail("a page off the list got " + json.dumps(result))
        for port, device in devices.items():
            received, _ = device.finish(stop=True)
            if received:
                fail("COM%d received %s from a refused page" % (port, received))
        print("ok: %s refused, nothing sent to the devices" % refused.origin)

        # A page off the list asks for objects without end, first before the extension knows the
        # origin is refused, then after; then in the same browser the page on the list asks for as
        # many, and runs the counter flow.
        devices = bench.devices(sim, {CARD_READER_PORT: ("reader", READER_SCENARIO),
                                         PIN_PAD_PORT: ("pad", PAD_SCENARIO)})
        flow = allowed.origin + "/counter_flow.html?flood=%d" % FLOOD
        result = browser.run(profile("allowed"), refused.origin + "/flood.html?" +
                             urllib.parse.urlencode({"count": FLOOD, "next": flow}), allowed)
        allowed_peak = watch.restart_peak()
        first, second = waves.get("wave1"), waves.get("wave2")
        if first is None or second is None:
            fail("the flooding page did not report both waves: %s" % json.dumps(waves))
        if set(first["tally"]) - {"origin not allowed", TOO_MANY} or sum(first["tally"].values()) != FLOOD:
            fail("%d opens from a page off the list gave %s" % (FLOOD, json.dumps(first["tally"])))
        if first["peak"] > MAX_HOSTS or first["left"] != 0:
            fail("a page off the list had %d hosts at once, %d still %d s after" % (first["peak"], first["left"],
                                                                                  HOSTS_GONE_S))
        if second["tally"] != {"origin not allowed": FLOOD} or second["peak"] != 0:
            fail("once refused, %d opens gave %s with %d hosts" % (FLOOD, json.dumps(second["tally"]), second["peak"]))
        print("ok: %d opens from %s: %s, at most %d hosts at once, none %d s after; %d more refused without a "
              "host" % (FLOOD, refused.origin, json.dumps(first["tally"]), first["peak"], HOSTS_GONE_S, FLOOD))
        if not result.get("opened"):
            fail("the page on the list could not open the object: " + json.dumps(result))
        if result["flood"] != {"opened": MAX_OBJECTS_PER_TAB, TOO_MANY: FLOOD - MAX_OBJECTS_PER_TAB} or \
                allowed_peak > MAX_HOSTS:
            fail("%d opens from the page on the list gave %s, %d hosts at once" % (FLOOD, json.dumps(result["flood"]),
                                                                                 allowed_peak))
        print("ok: %d opens from %s: %s, at most %d hosts at once" % (FLOOD, allowed.origin, json.dumps(result["flood"]),
                                                                    allowed_peak))
        check_counter_flow(result)
        if result["reset"] != {"iStatus": 0, "iComPortMeanwhile": 9}:
            fail("the first of two calls made at once gave %s" % json.dumps(result["reset"]))
        if result["portOffTheList"] != "port not allowed" or result["statusAfterRefusal"] != 22:
            fail("a port off the list gave %s, iStatus %s" % (result["portOffTheList"], result["statusAfterRefusal"]))
        if result["reasonOfRefusal"] != 1 or result["iReasonAfterRefusal"] != 1:
            fail("a port off the list gave .reason %s, iReason %s" % (result["reasonOfRefusal"],
                                                                       result["iReasonAfterRefusal"]))
        if result.get("reasonWrite") != "TypeError" or result["iReasonAfterWrite"] != 1:
            fail("a write of iReason was taken")
        refused_puts = {"iReason": "TypeError", "IREASON": "TypeError", "ReadWebMsr": "TypeError",
                        "readwebmsr": "TypeError", "iTimeOutt": "TypeError"}
        if result["sloppyPuts"] != refused_puts or \
                result["afterSloppyPuts"] != {"iReason": 1, "ReadWebMsr": "function"}:
            fail("puts the object can't take, in sloppy mode, gave %s, then %s" % (
                json.dumps(result["sloppyPuts"]), json.dumps(result["afterSloppyPuts"])))
        if result.get("outOfRange") != "RangeError":
            fail("iBaudRate 38400 was taken")
        if result["anyCase"] != {"written": 10, "misspelt": "TypeError", "misspeltAdded": False}:
            fail("members under other cases gave %s" % json.dumps(result["anyCase"]))
        if result["hugePut"] != "message too large" or result["comDataAfterHugePut"] != 0 or \
                result["callAfterHugePut"] != 0:
            fail("a 1 MB put gave %s and then iStatus %s" % (result["hugePut"], result["callAfterHugePut"]))
        if result["nullIdError"] != "malformed message" or result["callAfterNullIdError"] != 0:
            fail("an error with a null id gave %s and then iStatus %s" % (result["nullIdError"],
                                                                         result["callAfterNullIdError"]))
        for port, device in devices.items():
            received, verdict = device.finish()
            if verdict != ["result ok"] or not received:
                fail("the simulated device on COM%d saw the flow go wrong: %s" % (port, "; ".join(verdict)))
        print("ok: %s read the card, loaded the master key, got the PIN block of the card's account, took a "
              "PIN in plain entry, found members under any case, was refused puts to read-only and unknown "
              "members in sloppy mode too and a 1 MB put with the object still usable, and was told an error "
              "the host gave with a null id" % allowed.origin)

        # The browser example tells the teller why: the PIN pad on no port, then a cancelled entry.
        for name, pad, told in (("no-pad", None, NO_PAD), ("cancelled", "model pinpad fault=abort", CUSTOMER_CANCELLED)):
            scenarios = {CARD_READER_PORT: (name + "-reader", READER_SCENARIO)}
            if pad is not None:
                scenarios[PIN_PAD_PORT] = (name + "-pad", pad)
            devices = bench.devices(sim, scenarios)
            result = browser.run(profile("example-" + name), allowed.origin + "/counter-browser.html", allowed)
            if result != {"outcome": NO_PIN, "message": told}:
                fail("the example with %s told the teller %s" % (name, json.dumps(result)))
            for device in devices.values():
                device.finish(stop=True)
            print("ok: the example tells the teller '%s'" % told)

        # A sandboxed frame of a page on the list has no origin of its own: refused, nothing sent.
        devices = bench.devices(sim, {PIN_PAD_PORT: ("sandboxed-pad", "model pinpad")})
        result = browser.run(profile("sandboxed"), allowed.origin + "/sandboxed_frame.html", allowed)
        if result != {"opened": False, "error": "origin not allowed", "anotherAddOn": False}:
            fail("a sandboxed frame got " + json.dumps(result))
        received, _ = devices[PIN_PAD_PORT].finish(stop=True)
        if received:
            fail("COM%d received %s from a sandboxed frame" % (PIN_PAD_PORT, received))
        print("ok: a sandboxed frame of %s refused, nothing sent to the device" % allowed.origin)

        # A page that goes while its method waits on the card reader lets go of the port.
        # It stays long after the read command, since no swipe comes.
        reader_in_call.extend(bench.devices(sim, {CARD_READER_PORT: ("waiting-reader",
                                                                     "model cardreader swipe=600000")},
                                            linger_ms=60000).values())
        result = browser.run(profile("closed"), allowed.origin + "/closed_mid_call.html", allowed)
        if result.get("gone") is not True or held_while_waiting != [True]:
            fail("the page's call did not hold the port (%s, held %s)" % (json.dumps(result), held_while_waiting))
        if freed_after_going != [True]:
            fail("the port stayed held after the page went")
        received, _ = reader_in_call[0].finish(stop=True)
        reader_in_call.clear()
        if not received:
            fail("the card reader never got the read command")
        print("ok: a page gone in the middle of a read freed the port")

        # The diagnostics page: the host, its policy, its keys by check value, and a check of the
        # PIN pad's port. The host inherits the browser's environment, which names its key file.
        pad = bench.devices(sim, {PIN_PAD_PORT: ("checked-pad", "model pinpad")})
        diagnosing = type(browser)(with_diagnostics_reporter(extension, work, allowed, PIN_PAD_PORT))
        keys = os.path.join(work, "keys")
        with open(keys, "w") as f:
            f.write("SESSION_MASTER_KEY_TRIPLE_HEX=2C7F1A93E54B08D67A3B5C1D9E0F2468A1B2C3D4E5F60718\n")
        os.chmod(keys, 0o640)
        os.environ["TORVADEX_KEYS_FILE"] = keys
        result = diagnosing.run(profile("diagnostics"), "about:blank", allowed)
        del os.environ["TORVADEX_KEYS_FILE"]
        test_keys = "-testkeys" in subprocess.run([host, "--version"], capture_output=True, text=True).stdout
        missing = "not installed (the public test key stands in)" if test_keys else "not installed"
        expected = {"host": result.get("host", ""), "sites": allowed.origin, "ports": "1, 2",
                    "keys": "DEFAULT_MASTER_KEY: %s\nDEFAULT_MASTER_KEY_DOUBLE: %s\n"
                            "SESSION_MASTER_KEY_TRIPLE: check value EEAC27" % (missing, missing)}
        if result.get("testKeys", "").startswith("test keys") != test_keys:
            fail("the diagnostics page's test keys notice: %s" % json.dumps(result))
        if not result.get("host", "").startswith("installed and answering") or \
                not result.get("extensionSites", "").startswith(allowed.origin + " (the host's list at ") or \
                {k: result.get(k) for k in expected} != expected or \
                not result.get("outcome", "").startswith("COM2: a PIN pad"):
            fail("the diagnostics page showed %s" % json.dumps(result))
        pad[PIN_PAD_PORT].finish(stop=True)
        result = diagnosing.run(profile("diagnostics-bare", with_host=False), "about:blank", allowed)
        if result.get("host") != "host not installed":
            fail("the diagnostics page without the host showed %s" % json.dumps(result))
        print("ok: the diagnostics page showed the host, its policy, its keys, a PIN pad on COM2, and a missing host")
        return 0
    finally:
        watch.stop()
        Device.stop_all()
        allowed.close()
        refused.close()
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
