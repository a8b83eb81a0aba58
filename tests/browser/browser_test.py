#!/usr/bin/env python3
"""The browser bridge in a real browser: headless Chromium with the extension loaded and
torvadex-host installed for a test profile runs the counter flow of a page served on 127.0.0.1
against the simulated card reader/writer and PIN pad; a page from an origin off the policy's list
is refused, and the simulated devices receive nothing. A page off the list that asks for objects
without end never has more than the extension's bound of hosts, and none left after; the page on the
list asking for as many gets "too many objects" beyond its tab's bound, and then runs its flow in the
same browser.

  browser_test.py <torvadex-host> <torvadex-sim> <extension folder> <torvadex.js> <work folder>

The policy is the test's own file, named by the host's command line in a wrapper that the test
profile's host manifest points at: a page cannot reach either. It must be root's, as the host
requires, so the test runs as root only (and then passes --no-sandbox to Chromium)."""

import base64
import glob
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HOST_NAME = "com.torvadex.host"
CARD_READER_PORT, PIN_PAD_PORT = 1, 2
TRACK2 = "6200112233445566=2612101"
TRACK3 = "996200112233445566=1111111111111"
TEST_PIN = "1234"
TEST_WORKING_KEY = "5B3E9A1C7D2F4860"  # the simulator's test key, encrypted under 0123456789ABCDEF
PAGE_LIMIT_S = 90     # the whole page, Chromium's start included
DEVICE_LIMIT_S = 120  # the simulator's own bound on its run
READY_LIMIT_S = 30
SKIP = 77             # ctest's SKIP_RETURN_CODE
FLOOD = 500           # objects a page asks for at once
MAX_OBJECTS_PER_TAB, MAX_HOSTS = 4, 16  # the extension's bounds (admission.js)
TOO_MANY = "too many objects"
HOSTS_GONE_S = 5

here = os.path.dirname(os.path.abspath(__file__))


def fail(what):
    print("FAILED: " + what)
    sys.exit(1)


class Site:
    """A local web server for one origin: the test pages, torvadex.js, the extension's admission.js,
    /result for the pages' reports and /proceed, which answers 200 once for each go the test gives."""

    def __init__(self, script, extension):
        self.results = []
        self.changed = threading.Condition()
        self.gone_ahead = 0
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/proceed":
                    self.send_response(200 if site.take_go() else 204)
                    self.end_headers()
                    return
                files = {"/" + page: (os.path.join(here, page), "text/html")
                         for page in ("counter_flow.html", "flood.html", "admission_rules.html")}
                files["/torvadex.js"] = (script, "text/javascript")
                files["/admission.js"] = (os.path.join(extension, "admission.js"), "text/javascript")
                if path not in files:
                    self.send_error(404)
                    return
                with open(files[path][0], "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", files[path][1])
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                with site.changed:
                    site.results.append(json.loads(self.rfile.read(length)))
                    site.changed.notify_all()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def next_result(self, limit_s):
        """The page's next report, or None when none came within the limit."""
        with self.changed:
            if not self.changed.wait_for(lambda: self.results, limit_s):
                return None
            return self.results.pop(0)

    def go_ahead(self):
        with self.changed:
            self.gone_ahead += 1

    def take_go(self):
        with self.changed:
            if self.gone_ahead == 0:
                return False
            self.gone_ahead -= 1
            return True

    def close(self):
        self.server.shutdown()
        self.server.server_close()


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
        with self.lock:
            self.generation += 1
            self.peak = self.count()

    def stop(self):
        self.stopping.set()
        self.thread.join()


class Device:
    """One simulated device on a pseudo-terminal behind a link path; ended by removing its ready file."""

    started = []

    def __init__(self, sim, work, name, scenario):
        Device.started.append(self)
        self.link = os.path.join(work, name + ".port")
        self.ready = os.path.join(work, name + ".ready")
        self.transcript = os.path.join(work, name + ".transcript")
        self.process = subprocess.Popen([sim, "--link", self.link, "--scenario", scenario, "--transcript",
                                         self.transcript, "--ready", self.ready, "--max-seconds",
                                         str(DEVICE_LIMIT_S), "--linger", "1000"])
        end = time.monotonic() + READY_LIMIT_S
        while not os.path.exists(self.ready):
            if time.monotonic() > end or self.process.poll() is not None:
                fail("the simulated %s did not get ready" % name)
            time.sleep(0.05)

    def finish(self, stop=False):
        """Waits for the run to end (once the line has been quiet), or ends it at once, and gives the
        bytes received and the simulator's verdict."""
        if stop and os.path.exists(self.ready):
            os.remove(self.ready)
        try:
            self.process.wait(timeout=DEVICE_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("a simulated device did not end")
        received = ""
        verdict = []
        with open(self.transcript) as f:
            for line in f:
                if line.startswith("received"):
                    received = line[len("received"):].strip()
                if line.startswith(("result", "reason")):
                    verdict.append(line.strip())
        return received, verdict


def extension_id(extension):
    """The ID the manifest's key pins: the first 32 hexadecimal digits of its SHA-256, written a-p."""
    with open(os.path.join(extension, "manifest.json")) as f:
        key = base64.b64decode(json.load(f)["key"])
    return "".join(chr(ord("a") + int(digit, 16)) for digit in hashlib.sha256(key).hexdigest()[:32])


def check_manifest(extension):
    """No other extension and no web page may message the extension directly."""
    with open(os.path.join(extension, "manifest.json")) as f:
        manifest = json.load(f)
    if manifest.get("externally_connectable") != {"ids": [], "matches": []}:
        fail("the extension's manifest lets others connect: %s" % json.dumps(manifest.get("externally_connectable")))


def check_installation_files(extension, identity):
    """The host manifests and browser policies that ship name the extension the manifest pins, and
    the browser policies block every other extension and developer mode (where an unpacked copy
    with the published key would have the same ID)."""
    install = os.path.join(os.path.dirname(extension), "install")
    for path in glob.glob(os.path.join(install, "*", "*")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if ("allowed_origins" in text or "ExtensionSettings" in text) and identity not in text:
            fail("%s does not name the extension %s" % (path, identity))
        if "ExtensionSettings" in text:
            if path.endswith(".json"):
                policy = json.loads(text)
                settings = policy["ExtensionSettings"]
                developer_mode = policy.get("ExtensionDeveloperModeSettings")
            else:  # a .reg file: each browser's key holds the settings as a JSON string
                values = re.findall(r'^"ExtensionSettings"="(.*)"\r?$', text, re.M)
                settings = [json.loads(value.replace('\\"', '"')) for value in values]
                modes = re.findall(r'^"ExtensionDeveloperModeSettings"=dword:(\w+)\r?$', text, re.M)
                if len(settings) != len(modes) or len(set(modes)) != 1:
                    fail("%s does not set developer mode for every browser it configures" % path)
                if len(set(json.dumps(each, sort_keys=True) for each in settings)) != 1:
                    fail("%s sets other extension settings for each browser" % path)
                settings, developer_mode = settings[0], int(modes[0], 16)
            if settings.get("*") != {"installation_mode": "blocked"} or developer_mode != 1:
                fail("%s lets other extensions or developer mode in" % path)


def install_host(work, host, policy, identity):
    """The test profile with the host's manifest, whose path is a wrapper that names the policy."""
    profile = os.path.join(work, "profile")
    hosts = os.path.join(profile, "NativeMessagingHosts")
    os.makedirs(hosts)
    wrapper = os.path.join(work, "torvadex-host-for-test")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" --policy "%s" "$@"\n' % (host, policy))
    os.chmod(wrapper, 0o755)
    manifest = {"name": HOST_NAME, "description": "Torvadex counter devices (test profile)", "path": wrapper,
                "type": "stdio", "allowed_origins": ["chrome-extension://%s/" % identity]}
    with open(os.path.join(hosts, HOST_NAME + ".json"), "w") as f:
        json.dump(manifest, f)
    return profile


class Browser:
    """Headless Chromium on one address, with the extension and the simulated devices' ports."""

    def __init__(self, profile, extension, address, devices):
        self.log_path = os.path.join(os.path.dirname(profile), "chromium.log")
        self.process, self.log = start_browser(profile, extension, address, devices, self.log_path)

    def report(self, site):
        """The next report of a page of the site, or a failure with the browser's last words."""
        result = site.next_result(PAGE_LIMIT_S)
        if result is None:
            self.log.flush()
            with open(self.log_path, errors="replace") as f:
                print("".join(f.readlines()[-30:]))
            fail("the page sent no result within %d s" % PAGE_LIMIT_S)
        return result

    def close(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.log.close()


def run_page(profile, extension, site, devices, page="counter_flow.html"):
    """Opens a test page of the site in headless Chromium and waits for its report."""
    browser = Browser(profile, extension, site.origin + "/" + page, devices)
    try:
        return browser.report(site)
    finally:
        browser.close()


def start_browser(profile, extension, address, devices, log_path):
    environment = dict(os.environ)
    for port, device in devices.items():
        environment["TORVADEX_COM%d" % port] = device.link
    command = ["chromium", "--headless=new", "--user-data-dir=" + profile, "--load-extension=" + extension,
               "--disable-extensions-except=" + extension, "--no-first-run", "--no-default-browser-check",
               "--disable-gpu", "--disable-background-networking", address]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    log = open(log_path, "w")
    process = subprocess.Popen(command, env=environment, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True)
    return process, log


def pin_in_block(block, account):
    """The PIN held by an ISO 9564 format 0 block, decrypted with the simulator's test working key."""
    clear = subprocess.run(["openssl", "enc", "-d", "-des-ecb", "-K", TEST_WORKING_KEY, "-nopad", "-provider",
                            "legacy", "-provider", "default"], input=bytes.fromhex(block), capture_output=True,
                           check=True).stdout
    field = bytes.fromhex("0000" + account[-13:-1])
    pin_field = bytes(a ^ b for a, b in zip(clear, field)).hex().upper()
    length = int(pin_field[:2])
    if pin_field[2 + length:] != "F" * (14 - length):
        fail("the block's PIN field %s is not format 0" % pin_field)
    return pin_field[2:2 + length]


def main():
    host, sim, extension, script, work_root = (os.path.abspath(arg) for arg in sys.argv[1:6])
    if os.geteuid() != 0:
        print("skipped: the host reads only a policy file that root owns")
        return SKIP
    if shutil.which("chromium") is None:
        fail("chromium is not installed (run.sh installs it)")
    identity = extension_id(extension)
    check_manifest(extension)
    check_installation_files(extension, identity)
    os.makedirs(work_root, exist_ok=True)
    work = tempfile.mkdtemp(prefix="browser-", dir=work_root)
    os.chmod(work, 0o755)
    allowed, refused = Site(script, extension), Site(script, extension)
    try:
        policy = os.path.join(work, "policy.json")
        with open(policy, "w") as f:
            json.dump({"AllowedSites": [allowed.origin], "AllowedComPorts": [CARD_READER_PORT, PIN_PAD_PORT]}, f)
        os.chmod(policy, 0o644)

        # A browser without the host installed says so.
        bare = os.path.join(work, "bare", "profile")
        os.makedirs(bare)
        result = run_page(bare, extension, allowed, {})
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
        result = run_page(bare, extension, allowed, {}, "admission_rules.html#" + json.dumps(rules))
        if result != expected:
            fail("the content script's patterns for %s were %s" % (json.dumps(rules), json.dumps(result)))
        print("ok: the content script runs only on the sites of the extension's policy, when it names them")

        # A page off the list: refused, and no device hears a byte.
        devices = {CARD_READER_PORT: Device(sim, work, "idle-reader", "model cardreader"),
                   PIN_PAD_PORT: Device(sim, work, "idle-pad", "model pinpad")}
        result = run_page(install_host(os.path.join(work, "refused"), host, policy, identity), extension, refused, devices)
        if result != {"opened": False, "error": "origin not allowed", "attempt": result.get("attempt")}:
            fail("a page off the list got " + json.dumps(result))
        for port, device in devices.items():
            received, _ = device.finish(stop=True)
            if received:
                fail("COM%d received %s from a refused page" % (port, received))
        print("ok: %s refused, nothing sent to the devices" % refused.origin)

        # A page off the list asks for objects without end, first before the extension knows the
        # origin is refused, then after: never more than the extension's bound of hosts, none left
        # after, and no host at all once the refusal is known. Then in the same browser the page on
        # the list asks for as many, gets "too many objects" beyond its tab's bound, and runs the
        # counter flow.
        devices = {CARD_READER_PORT: Device(sim, work, "reader", "model cardreader track2=%s track3=%s swipe=500"
                                            % (TRACK2, TRACK3)),
                   PIN_PAD_PORT: Device(sim, work, "pad", "model pinpad pin=%s typing=500" % TEST_PIN)}
        profile = install_host(os.path.join(work, "allowed"), host, policy, identity)
        watch = HostWatch(host, policy)
        flow = allowed.origin + "/counter_flow.html?flood=%d" % FLOOD
        browser = Browser(profile, extension, refused.origin + "/flood.html?" +
                          urllib.parse.urlencode({"count": FLOOD, "next": flow}), devices)
        try:
            first = browser.report(refused)
            if first["wave"] != 1 or set(first["tally"]) - {"origin not allowed", TOO_MANY} or \
                    sum(first["tally"].values()) != FLOOD:
                fail("%d opens from a page off the list gave %s" % (FLOOD, json.dumps(first)))
            peak = watch.peak
            if peak > MAX_HOSTS:
                fail("%d hosts ran at once for a page off the list" % peak)
            time.sleep(HOSTS_GONE_S)
            if watch.count() != 0:
                fail("%d hosts still ran %d s after the page off the list stopped" % (watch.count(), HOSTS_GONE_S))
            watch.restart_peak()
            refused.go_ahead()
            second = browser.report(refused)
            if second != {"wave": 2, "tally": {"origin not allowed": FLOOD}} or watch.peak != 0:
                fail("once refused, %d opens gave %s with %d hosts" % (FLOOD, json.dumps(second), watch.peak))
            print("ok: %d opens from %s: %s, at most %d hosts at once, none %d s after; %d more refused without a "
                  "host" % (FLOOD, refused.origin, json.dumps(first["tally"]), peak, HOSTS_GONE_S, FLOOD))
            watch.restart_peak()
            refused.go_ahead()
            result = browser.report(allowed)
        finally:
            browser.close()
            watch.stop()
        if not result.get("opened"):
            fail("the page on the list could not open the object: " + json.dumps(result))
        if result["flood"] != {"opened": MAX_OBJECTS_PER_TAB, TOO_MANY: FLOOD - MAX_OBJECTS_PER_TAB}:
            fail("%d opens from the page on the list gave %s" % (FLOOD, json.dumps(result["flood"])))
        if watch.peak > MAX_HOSTS:
            fail("%d hosts ran at once for the page on the list" % watch.peak)
        print("ok: %d opens from %s: %s, at most %d hosts at once" % (FLOOD, allowed.origin, json.dumps(result["flood"]),
                                                                    watch.peak))
        expected_read = {"iStatus": 0, "cTrack2Data": TRACK2, "cTrack3Data": TRACK3}
        if result["read"] != expected_read:
            fail("card read gave %s" % json.dumps(result["read"]))
        if result["masterKey"] != {"iStatus": 0, "cMkey": ""}:
            fail("master key download gave %s" % json.dumps(result["masterKey"]))
        block = result["pinBlock"]
        if block["iStatus"] != 0 or block["cWorkKey"] != "" or block["cAccount"] != "" or len(block["cEncryPtedPin"]) != 16:
            fail("PIN block request gave %s" % json.dumps(block))
        pin = pin_in_block(block["cEncryPtedPin"], TRACK2.split("=")[0])
        if pin != TEST_PIN:
            fail("the PIN block holds another PIN (%d digits)" % len(pin))
        if result["plainEntry"] != {"iStatus": 0, "cPwdData": TEST_PIN, "iPwdDataLen": len(TEST_PIN)}:
            fail("plain entry gave iStatus %s and another PIN" % result["plainEntry"].get("iStatus"))
        if result["reset"] != {"iStatus": 0, "iComPortMeanwhile": 9}:
            fail("the first of two calls made at once gave %s" % json.dumps(result["reset"]))
        if result["portOffTheList"] != "port not allowed" or result["statusAfterRefusal"] != 22:
            fail("a port off the list gave %s, iStatus %s" % (result["portOffTheList"], result["statusAfterRefusal"]))
        if result.get("outOfRange") != "RangeError":
            fail("iBaudRate 38400 was taken")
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
        print("ok: %s read the card, loaded the master key, got the PIN block of the card's account, "
              "took a PIN in plain entry, was refused a 1 MB put with the object still usable, and was told "
              "an error the host gave with a null id" % allowed.origin)
        return 0
    finally:
        for device in Device.started:
            if device.process.poll() is None:
                device.finish(stop=True)
        allowed.close()
        refused.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
