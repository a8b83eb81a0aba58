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

The policy is the test's own file, named by the host's command line in a wrapper that the test
profile's host manifest points at: a page cannot reach either. It must be root's, as the host
requires, so the test runs as root only (and then passes --no-sandbox to Chromium)."""

import glob
import json
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import urllib.parse

from bridge_fixtures import (CARD_READER_PORT, PIN_PAD_PORT, PAD_SCENARIO, READER_SCENARIO, SKIP, Device, Site,
                             check_counter_flow, fail, wait_until_free)
from browsers import BROWSERS

here = os.path.dirname(os.path.abspath(__file__))
install = os.path.join(here, "..", "..", "browser", "install")
PAGES = ("counter_flow.html", "closed_mid_call.html", "sandboxed_frame.html", "sandboxed_flow.html", "flood.html",
         "admission_rules.html")
FLOOD = 500           # objects a page asks for at once
MAX_OBJECTS_PER_TAB, MAX_HOSTS = 4, 16  # the extension's bounds (admission.js)
TOO_MANY = "too many objects"
HOSTS_GONE_S = 5
DIAGNOSTICS_REPORTER = "diagnostics_reporter.js"
EXAMPLE = os.path.join(here, "..", "..", "examples", "counter-browser.html")
EXAMPLE_DRIVER = "example_driver.js"
NO_PAD, CUSTOMER_CANCELLED = "The PIN pad is not connected to COM2.", "The customer cancelled."
NO_PIN = 3  # the example's outcome when no PIN block came
OPEN_DIAGNOSTICS = """
chrome.runtime.onInstalled.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
"""


class HostWatch:
    """Counts the running torvadex-host processes of this test (those started with its policy file:
    other tests run the same program) every few milliseconds and keeps the peak."""

    def __init__(self, host, policy):
        self.host = os.path.realpath(host)
        self.policy = os.fsencode(policy)
        self.peak = 0
        self.lock = threading.Lock()
        self.generation = 0  # a count begun before the peak restarted belongs to the old one
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def count(self):
        running = 0
        for pid in os.listdir("/proc"):
            try:
                if not pid.isdigit() or os.readlink("/proc/%s/exe" % pid) != self.host:
                    continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if self.policy in f.read().split(b"\0"):
                        running += 1
            except OSError:
                pass  # gone meanwhile, or not ours to see
        return running

    def watch(self):
        while not self.stopping.is_set():
            generation = self.generation
            running = self.count()
            with self.lock:
                if generation == self.generation:
                    self.peak = max(self.peak, running)
            time.sleep(0.01)

    def restart_peak(self):
        """The peak so far; the next one starts from what runs now."""
        with self.lock:
            peak = self.peak
            self.generation += 1
            self.peak = self.count()
        return peak

    def stop(self):
        self.stopping.set()
        self.thread.join()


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


def host_wrapper(folder, host, policy):
    """The program a test profile's manifest names: the host with the test's policy."""
    os.makedirs(folder, exist_ok=True)
    wrapper = os.path.join(folder, "torvadex-host-for-test")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" --policy "%s" "$@"\n' % (host, policy))
    os.chmod(wrapper, 0o755)
    return wrapper


def served_example(work):
    """The browser example as it ships, with the test's driver in place of the teller's click."""
    with open(EXAMPLE) as f:
        page = f.read()
    path = os.path.join(work, "counter-browser.html")
    with open(path, "w") as f:
        f.write(page.replace("</body>", '<script src="%s"></script>\n</body>' % EXAMPLE_DRIVER))
    return path


def port_link(work, port):
    """Where the simulated device on COM<port> is, as the policy's ComPortDevices names it."""
    return os.path.join(work, "COM%d.port" % port)


def devices_on(work, sim, scenarios, linger_ms=1000):
    return {port: Device(sim, port_link(work, port), work, name, scenario, linger_ms)
            for port, (name, scenario) in scenarios.items()}


def with_diagnostics_reporter(extension, work, site, check_port):
    """A copy of the extension that opens its diagnostics page once installed, as its button does
    (a browser opens an extension's page from the command line before the extension is loaded),
    and whose page also reports what it shows to the test's server, after asking for a check of
    the port. The page itself is left as it ships."""
    copy = os.path.join(work, "extension-with-reporter")
    shutil.copytree(extension, copy)
    with open(os.path.join(here, DIAGNOSTICS_REPORTER)) as f:
        reporter = f.read().replace("REPORT_URL", site.origin + "/result").replace("CHECK_PORT", str(check_port))
    with open(os.path.join(copy, DIAGNOSTICS_REPORTER), "w") as f:
        f.write(reporter)
    with open(os.path.join(copy, "service_worker.js"), "a") as f:
        f.write(OPEN_DIAGNOSTICS)
    page = os.path.join(copy, "diagnostics.html")
    with open(page) as f:
        html = f.read()
    with open(page, "w") as f:
        f.write(html.replace("</body>", '<script type="module" src="%s"></script>\n</body>' % DIAGNOSTICS_REPORTER))
    return copy


def main():
    kind = sys.argv[1]
    host, sim, extension, script, work_root = (os.path.abspath(arg) for arg in sys.argv[2:7])
    if os.geteuid() != 0:
        print("skipped: the host reads only a policy file that root owns")
        return SKIP
    browser = BROWSERS[kind](extension)
    program = {"chromium": "chromium", "firefox": "firefox-esr"}[kind]
    if shutil.which(program) is None:
        fail("%s is not installed (run.sh installs it)" % program)
    check_manifest(browser)
    check_installation_files(browser)
    os.makedirs(work_root, exist_ok=True)
    work = tempfile.mkdtemp(prefix=kind + "-", dir=work_root)
    os.chmod(work, 0o755)
    files = {"/" + page: os.path.join(here, page) for page in PAGES}
    files["/torvadex.js"] = script
    files["/counter-browser.html"] = served_example(work)
    files["/" + EXAMPLE_DRIVER] = os.path.join(here, EXAMPLE_DRIVER)
    files["/admission.js"] = os.path.join(extension, "admission.js")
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

    policy = os.path.join(work, "policy.json")
    watch = HostWatch(host, policy)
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
    try:
        with open(policy, "w") as f:
            # The devices stand behind their COM numbers as a deployment puts them, by the policy.
            json.dump({"AllowedSites": [allowed.origin], "AllowedComPorts": [CARD_READER_PORT, PIN_PAD_PORT],
                       "ComPortDevices": {"COM%d" % port: port_link(work, port)
                                          for port in (CARD_READER_PORT, PIN_PAD_PORT)}}, f)
        os.chmod(policy, 0o644)
        wrapper = host_wrapper(work, host, policy)

        def profile(name, with_host=True):
            folder = os.path.join(work, name)
            os.makedirs(folder)
            if with_host:
                browser.install_host(folder, wrapper)
            return folder

        # A browser without the host installed says so.
        result = browser.run(profile("bare", with_host=False), allowed.origin + "/counter_flow.html", allowed)
        if result.get("error") != "host not installed":
            fail("a browser without the host gave " + json.dumps(result))
        print("ok: without the host the page is told 'host not installed'")

        # The content script's sites from the policy the deployer gives the extension.
        rules = [None, [], ["https://counter.bank.example", "HTTPS://*.Branch.example:8443/", "http://127.0.0.1:8765",
                            "http://[::1]:8080"],
                 ["https://bank.example/path", "ftp://bank.example", "https://*", "https://a@bank.example",
                  "https://bank.example:", "http://[bad]", 7]]
        expected = [["http://*/*", "https://*/*"], [],
                    ["https://counter.bank.example/*", "https://*.branch.example/*", "http://127.0.0.1/*",
                     "http://[::1]/*"], []]
        result = browser.run(profile("rules", with_host=False),
                             allowed.origin + "/admission_rules.html#" + urllib.parse.quote(json.dumps(rules)), allowed)
        if result != expected:
            fail("the content script's patterns for %s were %s" % (json.dumps(rules), json.dumps(result)))
        print("ok: the content script runs only on the sites of the extension's policy, when it names them")

        # A page off the list: refused, and no device hears a byte.
        devices = devices_on(work, sim, {CARD_READER_PORT: ("idle-reader", "model cardreader"),
                                         PIN_PAD_PORT: ("idle-pad", "model pinpad")})
        result = browser.run(profile("refused"), refused.origin + "/counter_flow.html", refused)
        if result != {"opened": False, "error": "origin not allowed", "reason": 1, "attempt": result.get("attempt")}:
            fail("a page off the list got " + json.dumps(result))
        for port, device in devices.items():
            received, _ = device.finish(stop=True)
            if received:
                fail("COM%d received %s from a refused page" % (port, received))
        print("ok: %s refused, nothing sent to the devices" % refused.origin)

        # A page off the list asks for objects without end, first before the extension knows the
        # origin is refused, then after; then in the same browser the page on the list asks for as
        # many, and runs the counter flow.
        devices = devices_on(work, sim, {CARD_READER_PORT: ("reader", READER_SCENARIO),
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
            devices = devices_on(work, sim, scenarios)
            result = browser.run(profile("example-" + name), allowed.origin + "/counter-browser.html", allowed)
            if result != {"outcome": NO_PIN, "message": told}:
                fail("the example with %s told the teller %s" % (name, json.dumps(result)))
            for device in devices.values():
                device.finish(stop=True)
            print("ok: the example tells the teller '%s'" % told)

        # A sandboxed frame of a page on the list has no origin of its own: refused, nothing sent.
        devices = devices_on(work, sim, {CARD_READER_PORT: ("sandboxed-reader", "model cardreader")})
        result = browser.run(profile("sandboxed"), allowed.origin + "/sandboxed_frame.html", allowed)
        if result != {"opened": False, "error": "origin not allowed"}:
            fail("a sandboxed frame got " + json.dumps(result))
        received, _ = devices[CARD_READER_PORT].finish(stop=True)
        if received:
            fail("COM%d received %s from a sandboxed frame" % (CARD_READER_PORT, received))
        print("ok: a sandboxed frame of %s refused, nothing sent to the device" % allowed.origin)

        # A page that goes while its method waits on the card reader lets go of the port.
        # It stays long after the read command, since no swipe comes.
        reader_in_call.extend(devices_on(work, sim, {CARD_READER_PORT: ("waiting-reader", "model cardreader swipe=600000")},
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

        # The diagnostics page: the host, its policy, and a check of the PIN pad's port.
        pad = devices_on(work, sim, {PIN_PAD_PORT: ("checked-pad", "model pinpad")})
        diagnosing = type(browser)(with_diagnostics_reporter(extension, work, allowed, PIN_PAD_PORT))
        result = diagnosing.run(profile("diagnostics"), "about:blank", allowed)
        expected = {"host": result.get("host", ""), "sites": allowed.origin, "ports": "1, 2"}
        if not result.get("host", "").startswith("installed and answering") or \
                {k: result.get(k) for k in expected} != expected or \
                not result.get("outcome", "").startswith("COM2: a PIN pad"):
            fail("the diagnostics page showed %s" % json.dumps(result))
        pad[PIN_PAD_PORT].finish(stop=True)
        result = diagnosing.run(profile("diagnostics-bare", with_host=False), "about:blank", allowed)
        if result.get("host") != "host not installed":
            fail("the diagnostics page without the host showed %s" % json.dumps(result))
        print("ok: the diagnostics page showed the host, its policy and a PIN pad on COM2, and a missing host")
        return 0
    finally:
        watch.stop()
        Device.stop_all()
        allowed.close()
        refused.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
