#!/usr/bin/env python3
"""No release package holds a public PIN pad test key: every file inside every package in the
folders given whose name lacks -testkeys (the MSI packages' files as msiextract gives them, the
ZIP's, the .deb's as dpkg-deb -x unpacks them), and the package file itself, searched in every
form test_key_bytes.py knows. A folder without a package fails: a release that was not made
would otherwise pass.

  contents_keys_test.py <folder>...
"""
import os
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "keys"))
from test_key_bytes import found  # noqa: E402

TEST_PACKAGE_MARK = "-testkeys"


def unpack(package, folder):
    if package.suffix == ".zip":
        with zipfile.ZipFile(package) as archive:
            archive.extractall(folder)
    elif package.suffix == ".msi":
        subprocess.run(["msiextract", "--directory", str(folder), str(package)], capture_output=True, check=True)
    else:
        subprocess.run(["dpkg-deb", "-x", str(package), str(folder)], capture_output=True, check=True)


def main():
    status = 0
    for folder in map(Path, sys.argv[1:]):
        packages = sorted(package for suffix in ("zip", "msi", "deb") for package in folder.glob(f"*.{suffix}")
                          if TEST_PACKAGE_MARK not in package.name)
        if not packages:
            print(f"FAILED: no release package in {folder}")
            status = 1
        for package in packages:
            with tempfile.TemporaryDirectory() as unpacked:
                unpack(package, Path(unpacked))
                files = [package] + sorted(path for path in Path(unpacked).rglob("*") if path.is_file())
                holding = [path for path in files if found(path)]
                for path in holding:
                    print(f"FAILED: {package.name}: {path.relative_to(unpacked) if path != package else 'itself'} "
                          "holds a public test key")
                print(f"{package.name}: {len(files) - 1} files, {'none' if not holding else len(holding)} "
                      "holding a test key")
                status |= bool(holding)
    return status


if __name__ == "__main__":
    sys.exit(main())
