#!/usr/bin/env python3
"""torvadex-host's Debian package, installed by dpkg itself into a scratch root (its own admin
folder, so the machine's package database is not touched), in a mount namespace of the test's
own: the scratch root borrows the machine's programs and libraries, read-only, so that the
package's scripts and its programs run chrooted in it and see its /etc alone:

- the packaged host and probe are release builds: stripped, linked against no sanitizer runtime,
  with --help and --version, which name no test keys;
- dpkg -i puts the host and its manifests for Chromium, Chrome, Edge and Firefox in place, the
  probe, and the policy as a conffile, root's and writable by root alone; it makes the system
  group torvadex, which /etc/torvadex belongs to;
- the installed host answers a refused origin as a browser would see it;
- the installed probe imports a key file as root (root:torvadex, 0640) and shows its check value;
  a teller of the group torvadex then runs the host, which uses the key; a key file that others
  can write is refused by both, the host then sending nothing for want of the key;
- dpkg -r leaves nothing but the conffile, and --purge removes that and the keys too.

  deb_test.py <.deb>"""

import ctypes
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from bridge_fixtures import SKIP, fail, framed  # noqa: E402

PACKAGE = "torvadex-host"
HOST = "usr/lib/torvadex/torvadex-host"
PROBE = "usr/bin/torvadex-probe"
CONFFILE = "etc/torvadex/policy.json"
KEYS = "etc/torvadex/keys"
GROUP = "torvadex"
TELLER_UID = 65534
# A key of the DES test vectors (not a public test key of the product's): its check value is the
# first three bytes of its encryption of eight zero bytes, D5D44FF720683D0D.
KEY_FILE = "DEFAULT_MASTER_KEY_HEX=0123456789ABCDEF\n"
KEY_CHECK_VALUE = "D5D44F"
ORIGIN = "https://counter.bank.example"
# COM1 of the test's policy is a path that is no port: a method that has its key opens the port
# and finds none (iReason 2); one that lacks it sends nothing (iReason 11).
POLICY = {"AllowedSites": [ORIGIN], "AllowedComPorts": [1], "ComPortDevices": {"COM1": "/dev/torvadex-no-port"}}
NO_PORT, NO_KEY = 2, 11
# The machine's folders, bound read-only into the scratch root: its programs as /usr/local's (the
# package installs into /usr/bin), which bin and sbin link to, and the libraries where they are,
# which lib and lib64 reach as a merged /usr does; and the files of a base system's /etc that
# adduser needs.
MULTIARCH = "usr/lib/" + sysconfig.get_config_var("MULTIARCH")
SYSTEM_FOLDERS = {"usr/local/bin": "usr/bin", "usr/local/sbin": "usr/sbin", MULTIARCH: MULTIARCH,
                  "usr/lib64": "usr/lib64", "usr/share/perl5": "usr/share/perl5", "usr/share/perl": "usr/share/perl"}
SYSTEM_LINKS = {"bin": "usr/local/bin", "sbin": "usr/local/sbin", "lib": "usr/lib", "lib64": "usr/lib64",
                "usr/bin/perl": "../local/bin/perl"}  # adduser's interpreter
BASE_FILES = {"etc/passwd": "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
              "etc/group": "root:x:0:\nnogroup:x:65534:\n", "etc/shadow": "root:*:19000:0:99999:7:::\n",
              "etc/gshadow": "root:*::\nnogroup:*::\n"}
COPIED_FILES = ("etc/adduser.conf", "etc/login.defs")
CLONE_NEWNS = 0x00020000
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


def every_path(root):
    """Every file and folder under the root, the machine's folders bound into it not entered."""
    found = []
    for folder, folders, files in os.walk(root):
        relative = os.path.normpath(os.path.relpath(folder, root))
        folders[:] = [name for name in folders if os.path.normpath(os.path.join(relative, name)) not in SYSTEM_FOLDERS]
        found.extend(os.path.normpath(os.path.join(relative, name)) for name in files + folders)
    return set(found)


def make_scratch_system(root):
    """The scratch root as a base system: dpkg's admin folder, the machine's programs and libraries
    read-only, /dev/null, and an /etc with root and nobody. Returns what it holds, the skeleton."""
    admin = os.path.join(root, "var/lib/dpkg")
    os.makedirs(os.path.join(admin, "info"))
    os.makedirs(os.path.join(admin, "updates"))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    if ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWNS) != 0:
        fail("no mount namespace of the test's own: %s" % os.strerror(ctypes.get_errno()))
    run("mount", "--make-rprivate", "/")
    for folder, machine_folder in SYSTEM_FOLDERS.items():
        if os.path.isdir("/" + machine_folder):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            if run("mount", "--bind", "-o", "ro", "/" + machine_folder, os.path.join(root, folder)).returncode != 0:
                fail("can't bind /%s into the scratch root" % machine_folder)
    for link, target in SYSTEM_LINKS.items():
        os.makedirs(os.path.dirname(os.path.join(root, link)), exist_ok=True)
        os.symlink(target, os.path.join(root, link))
    os.makedirs(os.path.join(root, "dev"))
    os.mknod(os.path.join(root, "dev/null"), 0o666 | 0o020000, os.makedev(1, 3))
    os.chmod(os.path.join(root, "dev/null"), 0o666)
    os.makedirs(os.path.join(root, "etc"))
    for path, text in BASE_FILES.items():
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    for path in COPIED_FILES:
        if os.path.exists("/" + path):
            shutil.copyfile("/" + path, os.path.join(root, path))
    os.makedirs(os.path.join(root, "tmp"), mode=0o1777)
    os.makedirs(os.path.join(root, "run"))  # adduser's lock
    return every_path(root)


def package_files(root, skeleton):
    """What is under the root beyond the skeleton: the package's, and what its scripts wrote but
    the group files' backups, which adduser leaves."""
    backups = {"etc/group-", "etc/gshadow-", "etc/passwd-", "etc/shadow-", "etc/.pwd.lock", "run/adduser", "dpkg.log"}
    return sorted(path for path in every_path(root) - skeleton
                  if path not in backups and not path.startswith("var" + os.sep))


def group_id(root, name):
    with open(os.path.join(root, "etc/group")) as f:
        for line in f:
            fields = line.split(":")
            if fields[0] == name:
                return int(fields[2])
    fail("the package made no group %s" % name)


def check_release_build(program):
    name = os.path.basename(program)
    dynamic = run("readelf", "--dynamic", "--symbols", "--wide", program)
    sections = run("readelf", "--section-headers", "--wide", program)
    if dynamic.returncode != 0 or sections.returncode != 0:
        fail("readelf can't read the packaged %s" % name)
    for mark in SANITIZER_MARKS:
        if mark in dynamic.stdout:
            fail("the packaged %s is built with a sanitizer (%s)" % (name, mark))
    if ".symtab" in sections.stdout or ".debug_info" in sections.stdout:
        fail("the packaged %s is not stripped" % name)
    version = run(program, "--version")
    if version.returncode != 0 or not version.stdout.startswith(name + " ") or "testkeys" in version.stdout:
        fail("%s --version gave %r" % (name, version.stdout))
    usage = run(program, "--help")
    if usage.returncode != 0 or "Usage: " + name not in usage.stdout:
        fail("%s --help gave %r" % (name, usage.stdout))


def answers_of(root, messages, user=None):
    """The installed host's answers, chrooted in the scratch root (as the user "uid:gid" if given),
    to a browser that sends the messages and waits for an answer to each (the host stops a call
    whose browser has gone) or for the host's end."""
    chroot = ["chroot"] + (["--userspec=" + user] if user else []) + [root, "/" + HOST]
    host = subprocess.Popen(chroot + ["chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    answers = []
    try:
        host.stdin.write(b"".join(framed(message) for message in messages))
        host.stdin.flush()
        while len(answers) < len(messages):
            head = host.stdout.read(4)
            if len(head) < 4:
                break
            answers.append(json.loads(host.stdout.read(struct.unpack("=I", head)[0])))
    finally:
        host.stdin.close()
        host.wait(timeout=LIMIT_S)
    if not answers:
        fail("the installed host gave no answer (exit %d): %s" % (host.returncode, host.stderr.read().decode()))
    return answers


def download_reason(root, user):
    """iStatus and iReason of a master key download, which needs DEFAULT_MASTER_KEY, by a teller."""
    answers = answers_of(root, [{"origin": ORIGIN},
                                {"id": 1, "put": {"iComPort": 1, "iDesType": 1, "iMkeyId": 1,
                                                  "cMkey": "5E4D3C2B1A098F7E"}, "call": "DownMKey"}], user)
    if len(answers) != 2 or answers[0].get("opened") is not True:
        fail("the installed host answered %s" % json.dumps(answers))
    return answers[1]["properties"]["iStatus"], answers[1]["properties"]["iReason"]


def probe(root, *args):
    return run("chroot", root, "/" + PROBE, *args)


def check_keys(root):
    """The probe imports a key file into the scratch root's store, which the host then reads."""
    with open(os.path.join(root, "tmp/counter-keys.txt"), "w") as f:
        f.write(KEY_FILE)
    imported = probe(root, "keys", "import", "/tmp/counter-keys.txt")
    os.unlink(os.path.join(root, "tmp/counter-keys.txt"))
    if imported.returncode != 0:
        fail("keys import: %s%s" % (imported.stdout, imported.stderr))
    group = group_id(root, GROUP)
    status = os.stat(os.path.join(root, KEYS))
    if (status.st_uid, status.st_gid, status.st_mode & 0o7777) != (0, group, 0o640):
        fail("the keys' file is %d:%d %o, not root:torvadex 0640" % (status.st_uid, status.st_gid, status.st_mode))
    shown = probe(root, "keys")  # exit 1: the other two keys are not installed
    if not re.search(r"^  DEFAULT_MASTER_KEY +check value %s$" % KEY_CHECK_VALUE, shown.stdout, re.M) or \
            "0123456789" in shown.stdout:
        fail("keys gave %r" % shown.stdout)
    with open(os.path.join(root, CONFFILE), "w") as f:
        json.dump(POLICY, f)
    teller = "%d:%d" % (TELLER_UID, group)
    if download_reason(root, teller) != (22, NO_PORT):
        fail("a teller's host did not use the installed key: %s" % (download_reason(root, teller),))
    print("ok: the probe imported the keys (root:torvadex 0640) and shows their check value; a teller's host uses them")

    os.chmod(os.path.join(root, KEYS), 0o646)
    shown = probe(root, "keys")
    if KEY_CHECK_VALUE in shown.stdout or "could not be read" not in shown.stdout:
        fail("the probe took a keys' file that others can write: %r" % shown.stdout)
    if download_reason(root, teller) != (22, NO_KEY):
        fail("the host took a keys' file that others can write: %s" % (download_reason(root, teller),))
    print("ok: a keys' file that others can write is refused by the probe and the host, which then sends nothing")


def main():
    package = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("skipped: the package's files are root's, as the host requires of its policy")
        return SKIP
    root = tempfile.mkdtemp(prefix="deb-root-")
    os.chmod(root, 0o755)  # a teller runs the host in it
    try:
        skeleton = make_scratch_system(root)
        admin = os.path.join(root, "var/lib/dpkg")
        dpkg(root, "-i", package)
        expected = {HOST, PROBE, CONFFILE, *MANIFESTS}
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
        if os.stat(os.path.join(root, os.path.dirname(CONFFILE))).st_gid != group_id(root, GROUP):
            fail("/etc/torvadex is not the group torvadex's")
        print("ok: installed the host, its four manifests, the probe, the policy as a conffile, and the group torvadex")

        for program in (HOST, PROBE):
            check_release_build(os.path.join(root, program))
        answer = answers_of(root, [{"origin": "https://elsewhere.example"}])[0]
        if answer != {"id": None, "error": "origin not allowed"}:
            fail("the installed host answered a page off the list with %s" % json.dumps(answer))
        print("ok: the installed programs are stripped release builds without sanitizers or test keys, "
              "and the host refuses a page off the list")
        check_keys(root)

        dpkg(root, "-r", PACKAGE)
        left = [path for path in package_files(root, skeleton) if not os.path.isdir(os.path.join(root, path))]
        if left != sorted([CONFFILE, KEYS]):
            fail("dpkg -r left %s" % left)
        dpkg(root, "--purge", PACKAGE)
        left = package_files(root, skeleton)
        if left:
            fail("dpkg --purge left %s" % left)
        print("ok: dpkg -r left only the policy and the keys, and --purge removed them")
        return 0
    finally:
        for folder in SYSTEM_FOLDERS:
            run("umount", os.path.join(root, folder))
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
