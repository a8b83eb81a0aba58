#!/usr/bin/env python3
"""The pages the extension serves, by the machine's site list that it learns from the host (the
host's policy file), in a real browser, headless Chromium or Firefox ESR:

- the extension's rule for the sites of the list, from a table;
- the browser's first page, opened as the browser starts, creates its object and runs a call, on a
  fresh profile and again when the same profile starts again; so does a page whose extension takes
  longer to learn the list than torvadex.js waits for the extension to hear it; a page that asked
  before the extension was installed gets its object once it comes;
- pages loaded one after another while the machine's list changes three times each open or are told
  "origin not allowed", and follow the newest list; so do pages whose browser starts as it changes;
- a machine whose policy the host does not trust serves no page, and the diagnostics page shows
  the list the extension judges by.

  extension_policy_test.py chromium|firefox <torvadex-host> <torvadex-sim> <built extension> <torvadex.js>
                           <work folder>"""

import json
import os
import shutil
import sys
import threading
import urllib.parse

from bridge_fixtures import (HERE, PIN_PAD_PORT, Bench, Device, HostWatch, Site, fail, skip_unless_root,
                             with_diagnostics_reporter)
from browsers import BROWSERS

PAGES = ("first_call.html", "policy_probe.html", "site_rules.html", "before_the_extension.html")
ELSEWHERE = "https://counter.bank.example"  # a site of a policy that leaves out the test's own
SLOW_POLICY_S = 7     # longer than torvadex.js waits for the extension to hear an open
IN_A_ROW = 5          # opens alike that show a policy in force
SETTLE_LIMIT_S = 60   # the extension asks the host for the list again within seconds
ORIGIN_NOT_ALLOWED = "origin not allowed"
TRUE_ANSWERS = {"opened", ORIGIN_NOT_ALLOWED}  # the host and the extension are there
UNTRUSTED_SHOWN = "none: the host found no policy it trusts (the host's list at "


def with_slow_policy(extension, work):
    """A copy of the extension whose every question for the machine's list takes SLOW_POLICY_S more."""
    copy = os.path.join(work, "extension-slow-policy")
    shutil.copytree(extension, copy)
    path = os.path.join(copy, "machine_sites.js")
    with open(path) as f:
        source = f.read()
    reading = "export async function askHost() {\n"
    if reading not in source:
        fail("machine_sites.js has no askHost() to slow down")
    with open(path, "w") as f:
        f.write(source.replace(reading, reading + "  await new Promise((done) => setTimeout(done, %d));\n" %
                               (SLOW_POLICY_S * 1000)))
    return copy


def rule_cases(site):
    """(the machine's list as the host sends it, the page's origin, served)."""
    counter, branch, bank = "https://counter.bank.example", "https://*.branch.example:8443", "https://bank.example"
    bad_shapes = [bank + "/path", "ftp://bank.example", "https://*", "https://a@bank.example", bank + ":",
                  "http://[bad]", bank + ":0", bank + ":65536", "https://bank.example?", " " + bank]
    return [
        (None, "https://anywhere.example", False),   # the host found no policy it trusts
        ([], counter, False),
        ([counter], counter, True),
        (["HTTPS://Counter.Bank.Example:443/"], counter, True),
        ([counter], counter + ":8443", False),
        ([counter], "http://counter.bank.example", False),
        ([counter], "null", False),   # a sandboxed frame
        ([branch], "https://a.branch.example:8443", True),
        ([branch], "https://x.a.branch.example:8443", True),
        ([branch], "https://branch.example:8443", False),
        ([branch], "https://evilbranch.example:8443", False),
        ([branch], "https://a.branch.example", False),
        ([site], site, True),
        (["http://[::1]:8080"], "http://[::1]:8080", True),
        (bad_shapes, bank, False),
        (bad_shapes + [counter], counter, True),
    ]


class Probes:
    """Answers the probe page: notes each open's outcome and, once the step's outcome has come
    IN_A_ROW times, gives the step's next site list (or ends). Each step is (outcome, next policy);
    an outcome of None takes any true answer."""

    def __init__(self, steps, give):
        self.steps = list(steps)
        self.expected = [outcome for outcome, _ in steps]
        self.give = give
        self.phases = [[]]  # the outcomes under each step
        self.lock = threading.Lock()

    def on_report(self, name, report):
        if name != "probe":
            return None
        with self.lock:
            phase = self.phases[-1]
            phase.append(report["outcome"])
            expected, following = self.steps[0]
            latest = set(phase[-IN_A_ROW:])
            if len(phase) < IN_A_ROW or not (latest == {expected} or expected is None and latest <= TRUE_ANSWERS):
                return {"again": True}
            self.steps.pop(0)
            if not self.steps:
                return {"again": False}
            self.give(following)
            self.phases.append([])
            return {"again": True}

    def check(self, what, first_at_once=True):
        """Every open came to a true answer, and once a step's outcome showed it stayed; the first
        step's from the first page on, unless the policy changes as the browser starts."""
        for number, (phase, expected) in enumerate(zip(self.phases, self.expected)):
            if set(phase) - TRUE_ANSWERS:
                fail("%s: a page was told %s" % (what, json.dumps(sorted(set(phase)))))
            if expected is None:
                continue
            since = 0 if number == 0 and first_at_once else phase.index(expected)
            if set(phase[since:]) != {expected}:
                fail("%s: the pages gave %s" % (what, json.dumps(phase)))
        return sum(len(phase) for phase in self.phases)


def probe(browser, bench, folder, site, probes, steps, while_running=None):
    """Loads the probe page in the profile, started anew, until the steps are done."""
    probes.append(Probes(steps, bench.give_sites))
    browser.run(folder, site.origin + "/policy_probe.html", site, limit_s=len(steps) * SETTLE_LIMIT_S,
                while_running=while_running, again=True)
    return probes[-1]


def main():
    kind = sys.argv[1]
    host, sim, extension, script, work_root = (os.path.abspath(arg) for arg in sys.argv[2:7])
    skip_unless_root()
    browser = BROWSERS[kind](extension)
    files = {"/" + page: os.path.join(HERE, page) for page in PAGES}
    files["/torvadex.js"] = script
    files["/site_policy.js"] = os.path.join(extension, "site_policy.js")
    probes = []
    installing = []  # the profile whose browser gets the extension when its page has asked

    def on_report(name, report):
        if name == "asked":
            browser.install_now(installing.pop())
            return None
        return probes[-1].on_report(name, report) if probes else None

    site = Site(files, on_report)
    bench = Bench(kind, browser, host, work_root, site.origin)
    watch = HostWatch(host, bench.policy)
    ours, elsewhere = [site.origin], [ELSEWHERE]
    try:
        cases = rule_cases(site.origin)
        query = urllib.parse.quote(json.dumps([{"sites": sites, "origin": origin} for sites, origin, _ in cases]))
        judged = browser.run(bench.profile("rules", with_host=False), site.origin + "/site_rules.html#" + query, site)
        if len(judged) != len(cases):
            fail("the rules page judged %d of %d cases" % (len(judged), len(cases)))
        for (sites, origin, served), outcome in zip(cases, judged):
            if outcome != served:
                fail("with %s the extension %s %s" % (json.dumps(sites), "served" if outcome else "refused", origin))
        print("ok: the extension serves the sites of the machine's list by the host's rules, and no page without "
              "a policy the host trusts (%d cases)" % len(cases))

        # The first page of a browser, fresh and again.
        bench.give_sites(ours)
        folder = bench.profile("first-page")
        for start in ("a fresh profile", "the same profile started again"):
            pad = bench.devices(sim, {PIN_PAD_PORT: ("pad-" + start.split()[1], "model pinpad")})[PIN_PAD_PORT]
            result = browser.run(folder, site.origin + "/first_call.html", site, again=True)
            if result != {"opened": True, "iStatus": 0, "anotherAddOn": False}:
                fail("the first page of %s gave %s" % (start, json.dumps(result)))
            received, _ = pad.finish(stop=True)
            if not received:
                fail("the PIN pad got nothing from the first page of %s" % start)
            print("ok: the first page of %s created its object and reset the PIN pad" % start)

        # An answer that comes after torvadex.js's wait for the extension to hear the open: a busy
        # machine may take seconds to start the host that tells the list.
        slow = type(browser)(with_slow_policy(extension, bench.work))
        result = slow.run(bench.profile("slow-policy"), site.origin + "/first_call.html", site)
        if result != {"opened": True, "iStatus": 22, "anotherAddOn": False}:  # no device on the port
            fail("a page whose extension learnt the list in %d s got %s" % (SLOW_POLICY_S, json.dumps(result)))
        print("ok: a page whose extension took %d s to learn the list got its object" % SLOW_POLICY_S)

        # A page that asked before the extension was there (a policy installs it as the browser
        # starts) gets its object once the extension comes.
        folder = bench.profile("before-the-extension")
        installing.append(folder)
        browser.extension_later = True
        result = browser.run(folder, site.origin + "/before_the_extension.html", site)
        browser.extension_later = False
        if result != {"opened": True} or installing:
            fail("a page that asked before the extension came got %s" % json.dumps(result))
        print("ok: a page that asked before the extension was installed got its object once it came")

        # Pages loaded one after another while the machine's list changes: to this site, away from
        # it, and back. The browser keeps running: the extension learns each change from the host.
        bench.give_sites(elsewhere)
        steps = [(ORIGIN_NOT_ALLOWED, ours), ("opened", elsewhere), (ORIGIN_NOT_ALLOWED, ours), ("opened", None)]
        pages = probe(browser, bench, bench.profile("changing"), site, probes, steps).check("while the list changed")
        print("ok: %d pages loaded while the machine's list named this site, left it out and named it again each "
              "opened or was told 'origin not allowed', following the newest list" % pages)

        # A browser that starts as the list changes ends with the newest one.
        bench.give_sites(elsewhere)
        starting = probe(browser, bench, bench.profile("start-and-change"), site, probes, [("opened", None)],
                         while_running=lambda: bench.give_sites(ours))
        pages = starting.check("as the browser started and the list changed", first_at_once=False)
        print("ok: a browser started as the list changed ended with the newest (%d pages)" % pages)

        # A policy the host does not trust (others may write it) serves no page, and the diagnostics
        # page shows the list the extension judges by.
        pad = bench.devices(sim, {PIN_PAD_PORT: ("pad-untrusted", "model pinpad")})[PIN_PAD_PORT]
        os.chmod(bench.policy, 0o666)
        result = browser.run(bench.profile("untrusted"), site.origin + "/first_call.html", site)
        if result != {"opened": False, "error": ORIGIN_NOT_ALLOWED, "anotherAddOn": False}:
            fail("with a policy the host does not trust the page got %s" % json.dumps(result))
        received, _ = pad.finish(stop=True)
        if received:
            fail("with a policy the host does not trust the PIN pad got %r" % received)
        diagnosing = type(browser)(with_diagnostics_reporter(extension, bench.work, site, PIN_PAD_PORT))
        shown = diagnosing.run(bench.profile("untrusted-diagnostics"), "about:blank", site)
        if not shown.get("extensionSites", "").startswith(UNTRUSTED_SHOWN):
            fail("with a policy the host does not trust the diagnostics page showed %s" % json.dumps(shown))
        print("ok: a policy the host does not trust serves no page, and the diagnostics page says so")
        return 0
    finally:
        watch.stop()
        Device.stop_all()
        site.close()
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
