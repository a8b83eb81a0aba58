"""Headless Chromium and Firefox ESR, each with the extension and, when asked, torvadex-host
installed for a test profile only; a page's result comes back to the test's own web server."""

import base64
import hashlib
import json
import os
import signal
import subprocess
import zipfile

from bridge_fixtures import HOST_NAME, fail

PAGE_LIMIT_S = 90  # the whole page, the browser's start included
FIREFOX_PREFERENCES = {
    "xpinstall.signatures.required": False,   # the test's extension is not signed
    "extensions.autoDisableScopes": 0,        # or the profile's extension comes disabled
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "app.update.disabledForTesting": True,
}


def _write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(value, f)


class Browser:
    """One browser; a profile is one folder under work, with or without the host installed."""

    def __init__(self, extension):
        self.extension = extension
        with open(os.path.join(extension, "manifest.json")) as f:
            self.manifest = json.load(f)

    def run(self, folder, url, site):
        """Opens the URL and waits for the page's report to the site."""
        log_path = os.path.join(folder, self.name + ".log")
        with open(log_path, "w") as log:
            browser = subprocess.Popen(self.command(folder, url), env=self.environment(folder),
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                result = site.take(PAGE_LIMIT_S)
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
            fail("the page sent no result within %d s in %s" % (PAGE_LIMIT_S, self.name))
        return result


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
        command = ["chromium", "--headless=new", "--user-data-dir=" + os.path.join(folder, "profile"),
                   "--load-extension=" + self.extension, "--disable-extensions-except=" + self.extension,
                   "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                   "--disable-background-networking", url]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return command

    def environment(self, folder):
        return os.environ


class Firefox(Browser):
    name = "firefox"

    def identity(self):
        return self.manifest["browser_specific_settings"]["gecko"]["id"]

    def install_host(self, folder, program):
        # Firefox looks in $HOME/.mozilla; the test's HOME keeps it away from the machine's.
        manifest = {"name": HOST_NAME, "description": "Torvadex counter devices (test profile)", "path": program,
                    "type": "stdio", "allowed_extensions": [self.identity()]}
        _write_json(os.path.join(folder, "home", ".mozilla", "native-messaging-hosts", HOST_NAME + ".json"), manifest)

    def command(self, folder, url):
        profile = os.path.join(folder, "profile")
        extensions = os.path.join(profile, "extensions")
        os.makedirs(extensions, exist_ok=True)
        with zipfile.ZipFile(os.path.join(extensions, self.identity() + ".xpi"), "w") as archive:
            for name in sorted(os.listdir(self.extension)):
                archive.write(os.path.join(self.extension, name), name)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in FIREFOX_PREFERENCES.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        return ["firefox-esr", "--headless", "--no-remote", "--profile", profile, url]

    def environment(self, folder):
        home = os.path.join(folder, "home")
        os.makedirs(home, exist_ok=True)
        return dict(os.environ, HOME=home)


BROWSERS = {"chromium": Chromium, "firefox": Firefox}
