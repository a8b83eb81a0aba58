#!/usr/bin/env python3
"""Builds the extension for one browser from the one source folder: the same files, and the
manifest without the fields the other browser has. Chromium's MV3 background is a service worker
and its ID comes from the key; Firefox's MV3 background is a script and its ID is the gecko id.

  make_extension.py chromium|firefox <source folder> <output folder> [<output .xpi>]"""

import json
import os
import shutil
import sys
import zipfile

CHROMIUM_ONLY = ("key", "minimum_chrome_version")
FIREFOX_ONLY = ("browser_specific_settings",)


def manifest_for(browser, source):
    manifest = dict(source)
    for field in FIREFOX_ONLY if browser == "chromium" else CHROMIUM_ONLY:
        manifest.pop(field, None)
    if browser == "firefox":
        background = dict(manifest["background"])
        background["scripts"] = [background.pop("service_worker")]
        manifest["background"] = background
    return manifest


def main():
    browser, source, output = sys.argv[1:4]
    xpi = sys.argv[4] if len(sys.argv) > 4 else None
    if browser not in ("chromium", "firefox"):
        sys.exit("make_extension.py: the browser is chromium or firefox")
    with open(os.path.join(source, "manifest.json")) as f:
        manifest = manifest_for(browser, json.load(f))
    shutil.rmtree(output, ignore_errors=True)
    shutil.copytree(source, output, ignore=shutil.ignore_patterns("manifest.json"))
    with open(os.path.join(output, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    if xpi:
        # Firefox takes the files flat at the archive's root.
        with zipfile.ZipFile(xpi + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
            for name in sorted(os.listdir(output)):
                archive.write(os.path.join(output, name), name)
        os.replace(xpi + ".part", xpi)


if __name__ == "__main__":
    main()
