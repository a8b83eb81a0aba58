#!/usr/bin/env python3
"""The pages the extension serves, by the policy the deployer gives it (its managed storage), in a
real browser, headless Chromium or Firefox ESR:

- the extension's rule for the sites of its policy, and a value it can't read, from a table;
- the browser's first page, opened as the browser starts with the policy in place, creates its
  object and runs a call, on a fresh profile and again when the same profile starts again; so does
  a page whose extension takes longer to read its policy than torvadex.js waits for the extension
  to hear it; a page that asked before the extension was installed gets its object once it comes;
- pages loaded one after another while the policy changes twice each open or are told "origin not
  allowed", and follow the newest policy (in Firefox from the browser's next start, since it reads
  an extension's managed storage once a start); so do pages whose browser starts as the policy
  changes;
- a policy whose AllowedSites is not a list of texts serves no page, starts no host, and the
  diagnostics page says it is malformed (Firefox: Chromium drops such a value before the extension
  can read it, against the extension's schema, and shows the error on chrome://policy).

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
SETTLE_LIMIT_S = 60   # Chromium reads its policy files again a few seconds after they change
ORIGIN_NOT_ALLOWED = "origin not allowed"
TRUE_ANSWERS = {"opened", ORIGIN_NOT_ALLOWED}  # the host and the extension are there
MALFORMED_SHOWN = "none: its policy is malformed (AllowedSites is not a list of texts)"


def with_slow_policy(extension, work):
    """A copy of the extension whose every read of its policy takes SLOW_POLICY_S more."""
    copy = os.path.join(work, "extension-slow-policy")
    shutil.copytree(extension, copy)
    path = os.path.join(copy, "site_policy.js")
    with open(path) as f:
        source = f.read()
    reading = "export async function readSitePolicy() {\n"
    if reading not in source:
        fail("site_policy.js has no readSitePolicy() to slow down")
    with open(path, "w") as f:
        f.write(source.replace(reading, reading + "  await new Promise((done) => setTimeout(done, %d));\n" %
                               (SLOW_POLICY_S * 1000)))
    return copy


def rule_cases(site):
    """(what the managed storage holds, the page's origin, served, read as malformed)."""
    counter, branch, bank = "https://counter.bank.example", "https://*.branch.example:8443", "https://bank.example"
    bad_shapes = [bank + "/path", "ftp://bank.example", "https://*", "https://a@bank.example", bank + ":",
                  "http://[bad]", bank + ":0", bank + ":65536", "https://bank.example?", " " + bank]
    return [
        ({}, "https://anywhere.example", True, False),         # no list: every page asks, the host judges
        ({"AllowedSites": []}, counter, False, False),
        ({"AllowedSites": [counter]}, counter, True, False),
        ({"AllowedSites": ["HTTPS://Counter.Bank.Example:443/"]}, counter, True, False),
        ({"AllowedSites": [counter]}, counter + ":8443", False, False),
        ({"AllowedSites": [counter]}, "http://counter.bank.example", False, False),
        ({"AllowedSites": [counter]}, "null", False, False),   # a sandboxed frame
        ({"AllowedSites": [branch]}, "https://a.branch.example:8443", True, False),
        ({"AllowedSites": [branch]}, "https://x.a.branch.example:8443", True, False),
        ({"AllowedSites": [branch]}, "https://branch.example:8443", False, False),
        ({"AllowedSites": [branch]}, "https://evilbranch.example:8443", False, False),
        ({"AllowedSites": [branch]}, "https://a.branch.example", False, False),
        ({"AllowedSites": [site]}, site, True, False),
        ({"AllowedSites": ["http://[::1]:8080"]}, "http://[::1]:8080", True, False),
        ({"AllowedSites": bad_shapes}, bank, False, False),
        ({"AllowedSites": bad_shapes + [counter]}, counter, True, False),
        ({"AllowedSites": counter}, counter, False, True),
        ({"AllowedSites": {"0": counter}}, counter, False, True),
        ({"AllowedSites": None}, counter, False, True),
        ({"AllowedSites": [counter, 7]}, counter, False, True),
        ({"AllowedSites": 7}, counter, False, True),
    ]


class Probes:
    """Answers the probe page: notes each open's outcome and, once the step's outcome has come
    IN_A_ROW times, gives the step's next policy (or ends). Each step is (outcome, next policy);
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


def probe(browser, folder, site, probes, steps, while_running=None):
    """Loads the probe page in the profile, started anew, until the steps are done."""
    probes.append(Probes(steps, lambda values: browser.give_policy(folder, values)))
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
    ours, elsewhere = {"AllowedSites": [site.origin]}, {"AllowedSites": [ELSEWHERE]}
    try:
        cases = rule_cases(site.origin)
        query = urllib.parse.quote(json.dumps([{"stored": stored, "origin": origin} for stored, origin, _, _ in cases]))
        judged = browser.run(bench.profile("rules", with_host=False), site.origin + "/site_rules.html#" + query, site)
        if len(judged) != len(cases):
            fail("the rules page judged %d of %d cases" % (len(judged), len(cases)))
        for (stored, origin, served, malformed), outcome in zip(cases, judged):
            if outcome != [served, malformed]:
                fail("with %s the extension %s %s%s" % (json.dumps(stored), "served" if outcome[0] else "refused",
                                                        origin, " (malformed)" if outcome[1] else ""))
        print("ok: the extension serves the sites of its policy by the host's rules, and no page when it can't "
              "read the policy (%d cases)" % len(cases))

        # The first page of a browser that starts with the policy in place, fresh and again.
        folder = bench.profile("first-page")
        browser.give_policy(folder, ours)
        for start in ("a fresh profile", "the same profile started again"):
            pad = bench.devices(sim, {PIN_PAD_PORT: ("pad-" + start.split()[1], "model pinpad")})[PIN_PAD_PORT]
            result = browser.run(folder, site.origin + "/first_call.html", site, again=True)
            if result != {"opened": True, "iStatus": 0, "anotherAddOn": False}:
                fail("the first page of %s gave %s" % (start, json.dumps(result)))
            received, _ = pad.finish(stop=True)
            if not received:
                fail("the PIN pad got nothing from the first page of %s" % start)
            print("ok: the first page of %s created its object and reset the PIN pad" % start)

        # An answer that comes after torvadex.js's wait for the extension to hear the open: Chromium
        # gives the extension its policy some seconds after it starts, a busy machine later still.
        slow = type(browser)(with_slow_policy(extension, bench.work))
        result = slow.run(bench.profile("slow-policy"), site.origin + "/first_call.html", site)
        if result != {"opened": True, "iStatus": 22, "anotherAddOn": False}:  # no device on the port
            fail("a page whose extension read its policy in %d s got %s" % (SLOW_POLICY_S, json.dumps(result)))
        print("ok: a page whose extension took %d s to read its policy got its object" % SLOW_POLICY_S)

        # A page that asked before the extension was there (a policy installs it as the browser
        # starts) gets its object once the extension comes.
        folder = bench.profile("before-the-extension")
        browser.give_policy(folder, ours)
        installing.append(folder)
        browser.extension_later = True
        result = browser.run(folder, site.origin + "/before_the_extension.html", site)
        browser.extension_later = False
        if result != {"opened": True} or installing:
            fail("a page that asked before the extension came got %s" % json.dumps(result))
        print("ok: a page that asked before the extension was installed got its object once it came")

        # Pages loaded one after another while the policy changes: away from this site, and back.
        # Chromium reads its policy files again a few seconds after they change, and gives the
        # extension the new values; Firefox reads an extension's managed storage once a start: the
        # pages after a change keep the policy of the start, and the next start follows the newest.
        live = kind == "chromium"
        steps = [("opened", elsewhere), (ORIGIN_NOT_ALLOWED, ours), ("opened", None)]
        folder = bench.profile("changing")
        browser.give_policy(folder, ours)
        if live:
            pages = probe(browser, folder, site, probes, steps).check("while the policy changed")
        else:
            pages = sum(probe(browser, folder, site, probes, [step, (None, None)] if step[1] else [step])
                        .check("while the policy changed, then started again") for step in steps)
        print("ok: %d pages loaded while the policy left this site out and named it again each opened or was "
              "told 'origin not allowed', following the newest policy%s" % (pages, "" if live else
                                                                             " from the next start"))

        # A browser that starts as the policy changes ends with the newest one.
        folder = bench.profile("start-and-change")
        browser.give_policy(folder, elsewhere)
        starting = probe(browser, folder, site, probes, [("opened" if live else None, None)],
                         while_running=lambda: browser.give_policy(folder, ours))
        pages = starting.check("as the browser started and the policy changed", first_at_once=False)
        if not live:
            pages += probe(browser, folder, site, probes, [("opened", None)]).check("started again")
        print("ok: a browser started as the policy changed ended with the newest%s (%d pages)" % (
            "" if live else " from the next start", pages))

        # A policy the extension can't read serves no page: the host, which would take this site,
        # is never started.
        if kind == "chromium":
            print("skipped in Chromium: it drops a managed value that does not fit the extension's schema "
                  "before the extension can read it, and shows the error on chrome://policy")
            return 0
        if not watch.until_none():
            fail("the hosts of the pages before still run")
        for number, values in enumerate(({"AllowedSites": site.origin}, {"AllowedSites": {"0": site.origin}},
                                         {"AllowedSites": None}, {"AllowedSites": [site.origin, 7]})):
            folder = bench.profile("malformed-%d" % number)
            browser.give_policy(folder, values)
            result = browser.run(folder, site.origin + "/first_call.html", site)
            if result != {"opened": False, "error": ORIGIN_NOT_ALLOWED, "anotherAddOn": False} or \
                    watch.restart_peak() != 0:
                fail("with the policy %s the page got %s" % (json.dumps(values), json.dumps(result)))
        folder = bench.profile("malformed-diagnostics")
        browser.give_policy(folder, {"AllowedSites": site.origin})
        diagnosing = type(browser)(with_diagnostics_reporter(extension, bench.work, site, PIN_PAD_PORT))
        shown = diagnosing.run(folder, "about:blank", site)
        if shown.get("extensionSites") != MALFORMED_SHOWN:
            fail("with a malformed policy the diagnostics page showed %s" % json.dumps(shown))
        print("ok: a policy whose AllowedSites is a text, an object, null or a list with a number serves no "
              "page and starts no host, and the diagnostics page says it is malformed")
        return 0
    finally:
        watch.stop()
        Device.stop_all()
        site.close()
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
