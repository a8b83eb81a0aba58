#!/usr/bin/env python3
"""torvadex-host's Debian package, installed by dpkg itself into a scratch root (its own admin
folder, so the machine's package database is not touched):

- the packaged host is a release build: stripped, linked against no sanitizer runtime, with
  --help and --version;
- dpkg -i puts the host and its manifests for Chromium, Chrome, Edge and Firefox in place, and the
  policy as a conffile, root's and writable by root alone;
- the installed host answers a refused origin as a browser would see it;
- dpkg -r leaves nothing but the conffile, and --purge removes that too.

  deb_test.py <.deb>"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from bridge_fixtures import SKIP, fail, framed  # noqa: E402

PACKAGE = "torvadex-host"
HOST = "usr/lib/torvadex/torvadex-host"
CONFFILE = "etc/torvadex/policy.json"
MANIFESTS = {
    "etc/chromium/native-messaging-hosts/com.torvadex.host.json": "allowed_origins",
    "etc/opt/chrome/native-messaging-hosts/com.torvadex.host.json": "allowed_origins",
    "etc/opt/edge/native-messaging-hosts/com.torvadex.host.json": "allowed_origins",
    "usr/lib/mozilla/native-messaging-hosts/com.torvadex.host.json": "allowed_extensions",
}
SANITIZER_MARKS = ("libasan", "libubsan", "libtsan", "__asan_", "__ubsan_", "__tsan_")
LIMIT_S = 30


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=LIMIT_S, **options)


def dpkg(root, *args):
    """dpkg on the scratch root; dependencies are the machine's, which the scratch database lacks."""
    done = run("dpkg", "--root=" + root, "--admindir=" + os.path.join(root, "var/lib/dpkg"),
               "--log=" + os.path.join(root, "dpkg.log"), "--force-depends", *args)
    if done.returncode != 0:
        fail("dpkg %s: %s" % (" ".join(args), done.stderr.strip()))


def installed_files(root):
    """Every file and folder under the root but dpkg's own (var/, which the test made, and its log)."""
    found = []
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        found.extend(os.path.normpath(os.path.join(relative, name)) for name in files + folders)
    return sorted(path for path in found if path not in ("var", "dpkg.log") and not path.startswith("var" + os.sep))


def check_release_build(host):
    dynamic = run("readelf", "--dynamic", "--symbols", "--wide", host)
    sections = run("readelf", "--section-headers", "--wide", host)
    if dynamic.returncode != 0 or sections.returncode != 0:
        fail("readelf can't read the packaged host")
    for mark in SANITIZER_MARKS:
        if mark in dynamic.stdout:
            fail("the packaged host is built with a sanitizer (%s)" % mark)
    if ".symtab" in sections.stdout or ".debug_info" in sections.stdout:
        fail("the packaged host is not stripped")
    version = run(host, "--version")
    if version.returncode != 0 or not version.stdout.startswith("torvadex-host "):
        fail("--version gave %r" % version.stdout)
    usage = run(host, "--help")
    if usage.returncode != 0 or "Usage: torvadex-host" not in usage.stdout:
        fail("--help gave %r" % usage.stdout)


def answer_to(host, origin):
    """The host's first answer to a browser that reports the origin."""
    done = subprocess.run([host, "chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/"],
                          input=framed({"origin": origin}), capture_output=True, timeout=LIMIT_S)
    if len(done.stdout) < 4:
        fail("the installed host gave no answer (exit %d)" % done.returncode)
    length = struct.unpack("=I", done.stdout[:4])[0]
    return json.loads(done.stdout[4:4 + length])


def main():
    package = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("skipped: the package's files are root's, as the host requires of its policy")
        return SKIP
    root = tempfile.mkdtemp(prefix="deb-root-")
    try:
        admin = os.path.join(root, "var/lib/dpkg")
        os.makedirs(os.path.join(admin, "info"))
        os.makedirs(os.path.join(admin, "updates"))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()

        dpkg(root, "-i", package)
        expected = {HOST, CONFFILE, *MANIFESTS}
        missing = [path for path in expected if not os.path.isfile(os.path.join(root, path))]
        if missing:
            fail("not installed: " + ", ".join(missing))
        for path, field in MANIFESTS.items():
            with open(os.path.join(root, path)) as f:
                manifest = json.load(f)
            if manifest["path"] != "/" + HOST or field not in manifest:
                fail("%s names %s, %s" % (path, manifest["path"], sorted(manifest)))
        with open(os.path.join(admin, "info", PACKAGE + ".conffiles")) as f:
            if f.read().split() != ["/" + CONFFILE]:
                fail("the policy is not the package's one conffile")
        for path in (CONFFILE, os.path.dirname(CONFFILE)):
            status = os.stat(os.path.join(root, path))
            if status.st_uid != 0 or status.st_mode & 0o022:
                fail("%s is not root's alone (mode %o)" % (path, status.st_mode))
        print("ok: installed the host, its four manifests and the policy as a conffile")

        host = os.path.join(root, HOST)
        check_release_build(host)
        answer = answer_to(host, "https://elsewhere.example")
        if answer != {"id": None, "error": "origin not allowed"}:
            fail("the installed host answered a page off the list with %s" % json.dumps(answer))
        print("ok: the installed host is a stripped release build without sanitizers, and refuses a page off the list")

        dpkg(root, "-r", PACKAGE)
        left = [path for path in installed_files(root) if not os.path.isdir(os.path.join(root, path))]
        if left != [CONFFILE]:
            fail("dpkg -r left %s" % left)
        dpkg(root, "--purge", PACKAGE)
        left = installed_files(root)
        if left:
            fail("dpkg --purge left %s" % left)
        print("ok: dpkg -r left only the policy, and --purge removed it")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
