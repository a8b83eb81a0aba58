#!/usr/bin/env python3
"""torvadex-host.exe under Wine, driven as a browser drives it: length-prefixed JSON on its standard
input and output, the extension's origin message first, against the simulated card reader/writer
and PIN pad on COM ports of a Wine prefix (<tree>/wine, its ports in <tree>/ports).

- the counter flow (card, PIN block decrypted to the simulator's PIN, plain entry), and a port
  off the list refused;
- a refused origin, answered once, the host then ending by itself, with the devices receiving nothing;
- a connection closed in the middle of a read ends the host at once, which lets go of the port;
- the policy is read from HKLM only: what the current user's hive says allows nothing.

  windows_host_test.py <wine loader> <torvadex-host.exe> <torvadex-sim> <tree of the prefix>"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

from bridge_fixtures import (FREE_LIMIT_S, PAD_SCENARIO, READER_SCENARIO, TEST_MASTER_KEY,
                             TEST_WORKING_KEY_UNDER_MASTER, TRACK2, Device, check_counter_flow, fail, framed)

READER_PORT, PAD_PORT, PORT_OFF_THE_LIST = 7, 8, 9
ALLOWED = "https://counter.bank.example"
ELSEWHERE = "https://elsewhere.example"
ANSWER_LIMIT_S = 60  # a method's answer, its device's waits included
IN_THE_CALL_S = 2    # the read command is on the line by then, and the read waits on
POLICY_KEY = "\\SOFTWARE\\Policies\\Torvadex"


class Wine:
    def __init__(self, loader, build):
        self.loader = loader
        self.environment = dict(os.environ, WINEPREFIX=os.path.join(build, "wine"), WINEDEBUG="-all",
                                WINEDLLOVERRIDES="mscoree,mshtml=")

    def reg(self, *args, check=True):
        done = subprocess.run([self.loader, "reg", *args, "/reg:64"], env=self.environment, capture_output=True)
        if check and done.returncode != 0:
            fail("wine reg %s failed" % " ".join(args))

    def set_policy(self, hive, sites, ports):
        self.reg("add", hive + POLICY_KEY, "/v", "AllowedSites", "/t", "REG_MULTI_SZ", "/d", "\\0".join(sites), "/f")
        self.reg("add", hive + POLICY_KEY, "/v", "AllowedComPorts", "/t", "REG_SZ", "/d",
                 ",".join(str(port) for port in ports), "/f")

    def remove_policies(self):
        for hive in ("HKLM", "HKCU"):
            self.reg("delete", hive + POLICY_KEY, "/f", check=False)


class Host:
    """One torvadex-host.exe as the browser starts it, with the extension's origin as argument."""

    def __init__(self, wine, program):
        self.process = subprocess.Popen([wine.loader, program, "chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/"],
                                        env=wine.environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(self, message):
        self.process.stdin.write(framed(message))
        self.process.stdin.flush()

    def receive(self, limit_s=ANSWER_LIMIT_S):
        """The next answer, or None when none came within the limit."""
        answer = []

        def read():
            prefix = self.process.stdout.read(4)
            if len(prefix) == 4:
                answer.append(json.loads(self.process.stdout.read(struct.unpack("=I", prefix)[0])))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(limit_s)
        return answer[0] if answer else None

    def exchange(self, message):
        self.send(message)
        answer = self.receive()
        if answer is None:
            fail("no answer to %s" % json.dumps({k: v for k, v in message.items() if k != "put"}))
        return answer

    def ended(self):
        """True when the host ends by itself within the bound."""
        try:
            self.process.wait(timeout=FREE_LIMIT_S)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        """Closes the connection as a browser does; True when the host ended within the bound."""
        self.process.stdin.close()
        try:
            self.process.wait(timeout=FREE_LIMIT_S)
            return True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return False


def counter_flow(host):
    """The counter page's calls, as torvadex.js sends them, gathered as the page gathers them."""
    result = {}
    read = host.exchange({"id": 1, "put": {"iTimeOut": 10, "iComPort": READER_PORT}, "call": "ReadWebMsr"})["properties"]
    result["read"] = {name: read[name] for name in ("iStatus", "cTrack2Data", "cTrack3Data")}
    keyed = host.exchange({"id": 2, "put": {"iComPort": PAD_PORT, "iDesType": 1, "iMkeyId": 1, "cMkey": TEST_MASTER_KEY},
                           "call": "DownMKey"})["properties"]
    result["masterKey"] = {name: keyed[name] for name in ("iStatus", "cMkey")}
    block = host.exchange({"id": 3, "put": {"iWkeyId": 2, "cWorkKey": TEST_WORKING_KEY_UNDER_MASTER,
                                            "cAccount": read["cTrack2Data"].split("=")[0], "iDesPinLength": 4},
                           "call": "Ansi98webGetDesKey"})["properties"]
    result["pinBlock"] = {name: block[name] for name in ("iStatus", "cEncryPtedPin", "cWorkKey", "cAccount")}
    plain = host.exchange({"id": 4, "put": {"iEncryptType": 0}, "call": "ReadwebPin"})["properties"]
    result["plainEntry"] = {name: plain[name] for name in ("iStatus", "cPwdData", "iPwdDataLen")}
    return result


def main():
    loader, program, sim, build = sys.argv[1:5]
    program, sim, build = (os.path.abspath(path) for path in (program, sim, build))
    wine = Wine(loader, build)
    work = tempfile.mkdtemp(prefix="windows-host-", dir=build)
    ports = os.path.join(build, "ports")

    def devices(scenarios, linger_ms=1000):
        return {port: Device(sim, os.path.join(ports, "COM%d" % port), work, name, scenario, linger_ms)
                for port, (name, scenario) in scenarios.items()}

    try:
        wine.remove_policies()
        wine.set_policy("HKLM", [ALLOWED], [READER_PORT, PAD_PORT])
        # The user's own hive allows more; the host must not read it.
        wine.set_policy("HKCU", [ELSEWHERE], [READER_PORT, PAD_PORT, PORT_OFF_THE_LIST])

        # A refused origin: answered once, and the host ends by itself (a refused page gets no host
        # that waits for it); no device hears a byte.
        idle = devices({READER_PORT: ("idle-reader", "model cardreader"), PAD_PORT: ("idle-pad", "model pinpad")})
        host = Host(wine, program)
        if host.exchange({"origin": ELSEWHERE}).get("error") != "origin not allowed":
            fail("an origin only the user's hive lists was let in")
        if not host.ended():
            fail("the host of a refused page did not end by itself")
        for port, device in idle.items():
            received, _ = device.finish(stop=True)
            if received:
                fail("COM%d received %s from a refused page" % (port, received))
        print("ok: %s refused, nothing sent to the devices" % ELSEWHERE)

        # The counter flow, then a port off the list.
        flow = devices({READER_PORT: ("reader", READER_SCENARIO), PAD_PORT: ("pad", PAD_SCENARIO)})
        host = Host(wine, program)
        opened = host.exchange({"origin": ALLOWED})
        if opened.get("opened") is not True:
            fail("the allowed origin got %s" % json.dumps(opened))
        check_counter_flow(counter_flow(host))
        off = host.exchange({"id": 5, "put": {"iComPort": PORT_OFF_THE_LIST}, "call": "ResetPinPad"})
        if off.get("error") != "port not allowed" or off["properties"]["iStatus"] != 22:
            fail("COM%d, listed by the user's hive only, gave %s" % (PORT_OFF_THE_LIST, json.dumps(off)))
        if not host.close():
            fail("the host did not end when its connection closed")
        for port, device in flow.items():
            received, verdict = device.finish()
            if verdict != ["result ok"] or not received:
                fail("the simulated device on COM%d saw the flow go wrong: %s" % (port, "; ".join(verdict)))
        print("ok: the counter flow on COM%d and COM%d; COM%d refused" % (READER_PORT, PAD_PORT, PORT_OFF_THE_LIST))

        # Closed in the middle of a read that would wait 30 tries for a swipe.
        waiting = devices({READER_PORT: ("waiting-reader", "model cardreader swipe=600000")}, linger_ms=60000)
        host = Host(wine, program)
        host.exchange({"origin": ALLOWED})
        host.send({"id": 1, "put": {"iTimeOut": 30, "iComPort": READER_PORT}, "call": "ReadWebMsr"})
        if host.receive(IN_THE_CALL_S) is not None:
            fail("the read answered without a swipe")
        if not host.close():
            fail("the host held on in the middle of the read after its connection closed")
        received, _ = waiting[READER_PORT].finish(stop=True)
        if not received:
            fail("the card reader never got the read command")
        # The port is the next connection's at once.
        again = devices({READER_PORT: ("reader-again", READER_SCENARIO)})
        host = Host(wine, program)
        host.exchange({"origin": ALLOWED})
        read = host.exchange({"id": 1, "put": {"iTimeOut": 10, "iComPort": READER_PORT}, "call": "ReadWebMsr"})
        if read["properties"]["iStatus"] != 0 or read["properties"]["cTrack2Data"] != TRACK2:
            fail("the next connection's read gave iStatus %s" % read["properties"]["iStatus"])
        host.close()
        again[READER_PORT].finish()
        print("ok: a connection closed in the middle of a read ended the host, and the port served the next one")

        # Only the user's hive: no policy at all.
        wine.reg("delete", "HKLM" + POLICY_KEY, "/f")
        wine.set_policy("HKCU", [ALLOWED], [READER_PORT, PAD_PORT])
        host = Host(wine, program)
        if host.exchange({"origin": ALLOWED}).get("error") != "origin not allowed":
            fail("a policy in the user's hive alone let a page in")
        host.close()
        print("ok: a policy in the user's hive alone allows nothing")
        return 0
    finally:
        Device.stop_all()
        wine.remove_policies()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
