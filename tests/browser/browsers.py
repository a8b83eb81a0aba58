"""Headless Chromium and Firefox ESR, each with the extension and, when asked, torvadex-host
installed for a test profile only; a page's result comes back to the test's own web server. A
profile's folder may also hold Firefox's own enterprise policy. The browser reads a policy of the
machine's folders, which the test must not touch: it runs in a mount namespace of its own, where
the test's folder stands over the machine's."""

import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import time
import zipfile

from bridge_fixtures import HOST_NAME, fail

PAGE_LIMIT_S = 90  # the whole page, the browser's start included
SAVE_LIMIT_S = 20
MARIONETTE_PORT_FILE = "MarionetteActivePort"  # in the profile, once Marionette listens
FIREFOX_POLICY_FOLDERS = ("/usr/lib/firefox-esr/distribution", "/etc/firefox/policies")
FIREFOX_PREFERENCES = {
    "xpinstall.signatures.required": False,   # the test's extension is not signed
    "extensions.autoDisableScopes": 0,        # or the profile's extension comes disabled
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "app.update.disabledForTesting": True,
}


def _write_json(path, value):
    """Written whole at once, and from outside the file's folder: a browser that watches the
    folder never reads half a file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    part = os.path.join(os.path.dirname(os.path.dirname(path)), os.path.basename(path) + ".part")
    with open(part, "w") as f:
        json.dump(value, f)
    os.replace(part, path)


def _copy_of(folder, to, leaving_out=()):
    """A copy of a system folder, to stand over it with the test's changes."""
    if os.path.isdir(folder):
        shutil.copytree(folder, to, symlinks=True, ignore=shutil.ignore_patterns(*leaving_out), dirs_exist_ok=True)
    os.makedirs(to, exist_ok=True)


def _in_mounts(binds, command):
    """The command in a mount namespace of its own, with each (test folder, system folder) bound."""
    if not binds:
        return command
    script = 'while [ "$1" != -- ]; do mount --bind "$1" "$2" || exit 1; shift 2; done; shift; exec "$@"'
    return (["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"] +
            [path for bind in binds for path in bind] + ["--"] + command)


class Browser:
    """One browser; a profile is one folder under work, with or without the host installed."""

    def __init__(self, extension):
        self.extension = extension
        self.extension_later = False  # started without it, and given it by install_now()
        with open(os.path.join(extension, "manifest.json")) as f:
            self.manifest = json.load(f)

    def run(self, folder, url, site, limit_s=PAGE_LIMIT_S, while_running=None, again=False):
        """Opens the URL and waits for the page's report to the site; while_running(), when given,
        runs once the browser has been started. The browser is ended as by a crash; a profile to
        start again is ended once the browser has saved what a normal close would."""
        log_path = os.path.join(folder, self.name + ".log")
        with open(log_path, "w") as log:
            browser = self.start(_in_mounts(self.mounts(folder), self.command(folder, url)),
                                 env=self.environment(folder), stdout=log, stderr=subprocess.STDOUT,
                                 start_new_session=True)
            try:
                if while_running is not None:
                    while_running()
                result = site.take(limit_s)
                end = time.monotonic() + SAVE_LIMIT_S
                while again and result is not None and not self.saved(folder):
                    if time.monotonic() > end:
                        fail("%s did not save the profile within %d s" % (self.name, SAVE_LIMIT_S))
                    time.sleep(0.1)
            finally:
                os.killpg(browser.pid, signal.SIGTERM)
                try:
                    browser.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(browser.pid, signal.SIGKILL)
                    browser.wait()
        if result is None:
            with open(log_path, errors="replace") as f:
                print("".join(f.readlines()[-30:]))
            fail("the page sent no result within %d s in %s" % (limit_s, self.name))
        return result

    def start(self, command, **options):
        return subprocess.Popen(command, **options)

    def mounts(self, folder):
        return []

    def saved(self, folder):
        return True


class Chromium(Browser):
    name = "chromium"

    def identity(self):
        """The ID the manifest's key pins: the first 32 hexadecimal digits of its SHA-256, written a-p."""
        key = base64.b64decode(self.manifest["key"])
        return "".join(chr(ord("a") + int(digit, 16)) for digit in hashlib.sha256(key).hexdigest()[:32])

    def install_host(self, folder, program):
        manifest = {"name": HOST_NAME, "description": "Torvadex counter devices (test profile)", "path": program,
                    "type": "stdio", "allowed_origins": ["chrome-extension://%s/" % self.identity()]}
        _write_json(os.path.join(folder, "profile", "NativeMessagingHosts", HOST_NAME + ".json"), manifest)

    def command(self, folder, url):
        extension = (["--remote-debugging-pipe", "--enable-unsafe-extension-debugging"] if self.extension_later
                     else ["--load-extension=" + self.extension])
        command = ["chromium", "--headless=new", "--user-data-dir=" + os.path.join(folder, "profile")] + extension + [
                   "--disable-extensions-except=" + self.extension, "--no-first-run", "--no-default-browser-check",
                   "--disable-gpu", "--disable-background-networking", url]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return command

    def start(self, command, **options):
        if not self.extension_later:
            return super().start(command, **options)
        self.devtools = DevToolsPipe()
        try:
            return super().start(self.devtools.around(command), pass_fds=self.devtools.browser_ends, **options)
        finally:
            self.devtools.started()

    def install_now(self, folder):
        self.devtools.call("Extensions.loadUnpacked", {"path": self.extension})

    def environment(self, folder):
        return os.environ


class Firefox(Browser):
    name = "firefox"

    def identity(self):
        return self.manifest["browser_specific_settings"]["gecko"]["id"]

    def __init__(self, extension):
        super().__init__(extension)
        self.preferences = dict(FIREFOX_PREFERENCES)
        self.profile_extensions = [extension]  # put in the profile, where Firefox finds them at start
        self.marionette = False  # started with Marionette, its remote protocol (install_now() asks for it)
        self.preferences["marionette.port"] = 0  # any free port when asked for: other tests run Firefox

    def install_host(self, folder, program):
        # Firefox looks in $HOME/.mozilla; the test's HOME keeps it away from the machine's.
        manifest = {"name": HOST_NAME, "description": "Torvadex counter devices (test profile)", "path": program,
                    "type": "stdio", "allowed_extensions": [self.identity()]}
        _write_json(os.path.join(folder, "home", ".mozilla", "native-messaging-hosts", HOST_NAME + ".json"), manifest)

    def set_enterprise_policy(self, folder, policy):
        """The browser's own policies.json, where Firefox reads it at start: the machine's
        /etc/firefox/policies when that exists, else the distribution folder."""
        policies = os.path.join(folder, "firefox-policies")
        _copy_of(FIREFOX_POLICY_FOLDERS[0], policies)
        _write_json(os.path.join(policies, "policies.json"), policy)

    def saved(self, folder):
        """Firefox writes what it granted an extension it installed a moment later: a profile ended
        before that starts again with an extension whose content script reaches no page."""
        try:
            with open(os.path.join(folder, "profile", "extension-preferences.json")) as f:
                return self.identity() in json.load(f)
        except (OSError, ValueError):
            return False

    def mounts(self, folder):
        policies = os.path.join(folder, "firefox-policies")
        if not os.path.isdir(policies):
            return []
        return [(policies, system) for system in FIREFOX_POLICY_FOLDERS if os.path.isdir(system)]

    def command(self, folder, url):
        profile = os.path.join(folder, "profile")
        extensions = os.path.join(profile, "extensions")
        os.makedirs(extensions, exist_ok=True)
        for extension in self.profile_extensions:
            if self.extension_later and extension == self.extension:
                continue
            with open(os.path.join(extension, "manifest.json")) as f:
                identity = json.load(f)["browser_specific_settings"]["gecko"]["id"]
            xpi = os.path.join(extensions, identity + ".xpi")
            if os.path.exists(xpi):
                continue  # a profile started again: a file written anew would be an update
            with zipfile.ZipFile(xpi, "w") as archive:
                for name in sorted(os.listdir(extension)):
                    archive.write(os.path.join(extension, name), name)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in self.preferences.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        remote = ["--marionette"] if self.marionette or self.extension_later else []
        return ["firefox-esr", "--headless", "--no-remote", "--profile", profile] + remote + [url]

    def install_now(self, folder):
        """As a temporary add-on, through Marionette."""
        with open(os.path.join(folder, "profile", MARIONETTE_PORT_FILE)) as f:
            marionette = Marionette(int(f.read()))
        try:
            marionette.call("WebDriver:NewSession", {})
            marionette.call("Addon:Install", {"path": self.extension, "temporary": True})
        finally:
            marionette.close()

    def environment(self, folder):
        home = os.path.join(folder, "home")
        os.makedirs(home, exist_ok=True)
        return dict(os.environ, HOME=home)


class DevToolsPipe:
    """Chromium's DevTools protocol on the pipes it reads at descriptor 3 and writes at 4."""

    def __init__(self):
        self.commands_read, self.commands = os.pipe()
        self.answers, self.answers_write = os.pipe()
        self.browser_ends = (self.commands_read, self.answers_write)
        self.next_id = 1

    def around(self, command):
        # bash, not sh: dash takes only one-digit descriptors in a redirection, and the pipes'
        # ends are above 9 once the test holds a few files open.
        return ["bash", "-c", 'exec "$@" 3<&%d 4>&%d' % self.browser_ends, "bash"] + command

    def started(self):
        for end in self.browser_ends:
            os.close(end)

    def call(self, method, params):
        self.next_id += 1
        os.write(self.commands, json.dumps({"id": self.next_id, "method": method, "params": params}).encode() + b"\0")
        answer = b""
        while True:
            while b"\0" not in answer:
                chunk = os.read(self.answers, 65536)
                if not chunk:
                    fail("Chromium closed its DevTools pipe")
                answer += chunk
            message, answer = answer.split(b"\0", 1)
            reply = json.loads(message)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail("DevTools %s: %s" % (method, reply["error"]))
                return reply["result"]


class Marionette:
    """Firefox's remote protocol: frames of "<length>:<JSON>", commands [0, id, name, parameters]."""

    def __init__(self, port):
        self.connection = socket.create_connection(("127.0.0.1", port), timeout=PAGE_LIMIT_S)
        self.next_id = 0
        self.frame()  # its greeting

    def frame(self):
        length = b""
        while not length.endswith(b":"):
            length += self.connection.recv(1)
        body = b""
        while len(body) < int(length[:-1]):
            body += self.connection.recv(int(length[:-1]) - len(body))
        return json.loads(body)

    def call(self, name, parameters):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, parameters]).encode()
        self.connection.sendall(b"%d:%s" % (len(body), body))
        _, _, error, result = self.frame()
        if error:
            fail("Marionette %s: %s" % (name, error))
        return result

    def close(self):
        self.connection.close()


BROWSERS = {"chromium": Chromium, "firefox": Firefox}
