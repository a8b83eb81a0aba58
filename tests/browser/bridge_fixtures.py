"""What the bridge's end-to-end tests share: the simulated devices, the test's own web server, the
native messaging frames, and the counter flow's expected results."""

import fcntl
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOST_NAME = "com.torvadex.host"
CARD_READER_PORT, PIN_PAD_PORT = 1, 2
PORT_OFF_THE_LIST = 9
TRACK2 = "6200112233445566=2612101"
TRACK3 = "996200112233445566=1111111111111"
TEST_PIN = "1234"
TEST_MASTER_KEY = "0123456789ABCDEF"          # the simulator's test master key
TEST_WORKING_KEY = "5B3E9A1C7D2F4860"         # the simulator's test key, clear
TEST_WORKING_KEY_UNDER_MASTER = "3ED6D3FACA75FB65"
DEVICE_LIMIT_S = 120  # the simulator's own bound on its run
READY_LIMIT_S = 30
FREE_LIMIT_S = 10     # a port is let go far sooner than the read's 30 one-second tries
SKIP = 77             # ctest's SKIP_RETURN_CODE
CONTENT_TYPES = {".html": "text/html", ".js": "text/javascript", ".xpi": "application/x-xpinstall"}

DIAGNOSTICS_REPORTER = "diagnostics_reporter.js"
OPEN_DIAGNOSTICS = """
chrome.runtime.onInstalled.addListener(() => chrome.tabs.create({url: chrome.runtime.getURL("diagnostics.html")}));
"""

READER_SCENARIO = "model cardreader track2=%s track3=%s swipe=500" % (TRACK2, TRACK3)
PAD_SCENARIO = "model pinpad pin=%s typing=500" % TEST_PIN


def fail(what):
    print("FAILED: " + what)
    sys.exit(1)


class Site:
    """A local web server for one origin: the files given, and POST /<name> for the page's reports.
    on_report(name, report) runs before the page gets its answer, so a page that waits for the
    answer is held at that point while the test looks; what it returns, when not None, is the
    answer's JSON body."""

    def __init__(self, files, on_report=None):
        self.result = None
        self.arrived = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                if path not in files:
                    self.send_error(404)
                    return
                with open(files[path], "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", CONTENT_TYPES[os.path.splitext(path)[1]])
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                report = json.loads(self.rfile.read(length))
                name = self.path.strip("/")
                answer = on_report(name, report) if on_report is not None else None
                if name == "result":
                    site.result = report
                    site.arrived.set()
                body = b"" if answer is None else json.dumps(answer).encode()
                self.send_response(204 if answer is None else 200)
                self.send_header("Access-Control-Allow-Origin", "*")
                if answer is not None:
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def take(self, limit_s):
        """The page's result, or None when none came within the limit; ready for the next one."""
        if not self.arrived.wait(limit_s):
            return None
        self.arrived.clear()
        return self.result

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Device:
    """One simulated device on a pseudo-terminal behind a link path; ended by removing its ready file."""

    started = []

    def __init__(self, sim, link, transcript_folder, name, scenario, linger_ms=1000):
        Device.started.append(self)
        self.link = link
        self.ready = os.path.join(transcript_folder, name + ".ready")
        self.transcript = os.path.join(transcript_folder, name + ".transcript")
        self.process = subprocess.Popen([sim, "--link", self.link, "--scenario", scenario, "--transcript",
                                         self.transcript, "--ready", self.ready, "--max-seconds",
                                         str(DEVICE_LIMIT_S), "--linger", str(linger_ms)])
        end = time.monotonic() + READY_LIMIT_S
        while not os.path.exists(self.ready):
            if time.monotonic() > end or self.process.poll() is not None:
                fail("the simulated %s did not get ready" % name)
            time.sleep(0.05)

    def held(self):
        """Whether a program holds the port's exclusive lock, as the POSIX serial driver takes it."""
        if self.process.poll() is not None:
            fail("the simulated device ended before the test looked at its port")
        try:
            port = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return True  # a terminal marked exclusive
        try:
            fcntl.flock(port, fcntl.LOCK_EX | fcntl.LOCK_NB)
            fcntl.flock(port, fcntl.LOCK_UN)
            return False
        except OSError:
            return True
        finally:
            os.close(port)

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

    @staticmethod
    def stop_all():
        for device in Device.started:
            if device.process.poll() is None:
                device.finish(stop=True)
        Device.started.clear()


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

    def until_none(self, limit_s=FREE_LIMIT_S):
        """Waits until none runs, then starts the peak afresh; False when some still run past the bound."""
        end = time.monotonic() + limit_s
        while self.count() != 0:
            if time.monotonic() > end:
                return False
            time.sleep(0.1)
        self.restart_peak()
        return True

    def stop(self):
        self.stopping.set()
        self.thread.join()


class Bench:
    """One run's folder: the host's test policy, which lists the allowed site's origin and the
    simulated devices' ports, the wrapper that gives it to the host, and the browser's profiles.
    The policy is named by a test build's host command line (--policy), in the wrapper that a test
    profile's host manifest names: a page can reach neither. The host takes only a file that root
    owns, so the tests run as root."""

    def __init__(self, kind, browser, host, work_root, allowed_origin):
        self.browser = browser
        os.makedirs(work_root, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix=kind + "-", dir=work_root)
        os.chmod(self.work, 0o755)
        self.policy = os.path.join(self.work, "policy.json")
        self.give_sites([allowed_origin])
        self.wrapper = os.path.join(self.work, "torvadex-host-for-test")
        with open(self.wrapper, "w") as f:
            f.write('#!/bin/sh\nexec "%s" --policy "%s" "$@"\n' % (host, self.policy))
        os.chmod(self.wrapper, 0o755)

    def give_sites(self, sites):
        """The policy's site list, which the test may change while a browser runs: every host
        started after reads the new file whole (it is put in place at once, never half written)."""
        writing = self.policy + ".new"
        with open(writing, "w") as f:
            # The devices stand behind their COM numbers as a deployment puts them, by the policy.
            json.dump({"AllowedSites": sites, "AllowedComPorts": [CARD_READER_PORT, PIN_PAD_PORT],
                       "ComPortDevices": {"COM%d" % port: self.port_link(port)
                                          for port in (CARD_READER_PORT, PIN_PAD_PORT)}}, f)
        os.chmod(writing, 0o644)
        os.replace(writing, self.policy)

    def profile(self, name, with_host=True):
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        if with_host:
            self.browser.install_host(folder, self.wrapper)
        return folder

    def port_link(self, port):
        """Where the simulated device on COM<port> is, as the policy's ComPortDevices names it."""
        return os.path.join(self.work, "COM%d.port" % port)

    def devices(self, sim, scenarios, linger_ms=1000):
        return {port: Device(sim, self.port_link(port), self.work, name, scenario, linger_ms)
                for port, (name, scenario) in scenarios.items()}

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def skip_unless_root():
    """The host reads only a policy file that root owns."""
    if os.geteuid() != 0:
        print("skipped: the host reads only a policy file that root owns")
        sys.exit(SKIP)


def with_diagnostics_reporter(extension, work, site, check_port):
    """A copy of the extension that opens its diagnostics page once installed, as its button does
    (a browser opens an extension's page from the command line before the extension is loaded),
    and whose page also reports what it shows to the test's server, after asking for a check of
    the port. The page itself is left as it ships."""
    copy = os.path.join(work, "extension-with-reporter")
    shutil.copytree(extension, copy)
    with open(os.path.join(HERE, DIAGNOSTICS_REPORTER)) as f:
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


def framed(message):
    """A native messaging frame: the length in the machine's byte order, then UTF-8 JSON."""
    body = json.dumps(message).encode()
    return struct.pack("=I", len(body)) + body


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


def check_counter_flow(result):
    """The counter flow's results, as counter_flow.html gathers them from the object's properties."""
    if result["read"] != {"iStatus": 0, "cTrack2Data": TRACK2, "cTrack3Data": TRACK3}:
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


def wait_until_free(device):
    """Waits until nobody holds the device's port; False when it stays held past the bound."""
    end = time.monotonic() + FREE_LIMIT_S
    while time.monotonic() < end:
        if not device.held():
            return True
        time.sleep(0.1)
    return False
