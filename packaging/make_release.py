#!/usr/bin/env python3
"""Makes the release's packages from the description the build writes (release.json).

Refuses a package that is not named a test package while any key is a public default. Removes
the packages of other names from the folder the new ones go to, so that only these are there.
Stages the ZIP's and the MSI packages' files (a folder entry brings its files), signs every module
and program, and every script that osslsigncode can sign (and then each MSI), when the environment
names a signing certificate, writes SHA256SUMS into each staged tree, zips the one and builds the
others with build_msi.py, marking a test build's in their summary information. What the tool can't
sign (a batch file never carries a signature; osslsigncode 2.9 signs PowerShell's scripts alone,
2.5 none) is named, and SHA256SUMS lists it with every other file.

Signing, from the environment of the build:
  TORVADEX_SIGN_CERT + TORVADEX_SIGN_KEY        the certificate chain and key, PEM
  or TORVADEX_SIGN_PKCS12                       a PKCS#12 file
  TORVADEX_SIGN_PASSWORD                        the key's or the PKCS#12 file's password, if any
  TORVADEX_SIGN_TIMESTAMP_URL                   an RFC 3161 timestamping service, or
  TORVADEX_SIGN_TSA_CERT + TORVADEX_SIGN_TSA_KEY  a timestamping certificate to stamp with locally
                                                (osslsigncode 2.6 or later; Debian 12's 2.5 can't)
  TORVADEX_SIGN_NO_TIMESTAMP=1                  sign without a timestamp, which is refused otherwise:
                                                such a signature ends with the certificate
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

SIGNED_SUFFIXES = (".dll", ".exe", ".msi")
# Scripts that Windows runs, signed where osslsigncode knows their type; those under browser/ are
# the browsers' (a page's script, the extension's files), which load them as they are.
SCRIPT_SUFFIXES = (".cmd", ".bat", ".vbs", ".js", ".wsf", ".ps1")
BROWSER_FOLDER = "browser/"
# What osslsigncode says of a file whose type it can't sign: 2.6 and later, and 2.5.
UNKNOWN_TYPE_ANSWERS = ("unsupported input file type", "Unrecognized file type")
PACKAGE_PATTERNS = ("torvadex-*.zip", "torvadex-*-x86.msi", "torvadex-*-x64.msi")
TEST_PACKAGE_MARK = "-testkeys"
SIGNED_DESCRIPTION = "Torvadex"


def refuse_public_keys(release):
    if release["public_keys"] and TEST_PACKAGE_MARK not in release["name"]:
        names = ", ".join("TORVADEX_" + key for key in release["public_keys"])
        sys.exit(f"make_release: {names} still hold the public default keys, as in every build for tests: make a "
                 f"release from a build with TORVADEX_TEST_KEYS off (./run.sh package), whose keys are installed "
                 f"on each counter (pinpad/KEYS.md), or name the package as a test package "
                 f"(TORVADEX_PACKAGE_NAME=...{TEST_PACKAGE_MARK})")


def refuse_without_local_timestamps():
    """Stops before anything is signed when osslsigncode can't stamp with a local certificate, which
    would otherwise fail at the first file, or leave the release without timestamps."""
    usage = subprocess.run(["osslsigncode", "--help"], capture_output=True, text=True)
    if "-TSA-certs" not in usage.stdout + usage.stderr:
        version = usage.stdout.split(",", 1)[0].strip() or "osslsigncode"
        sys.exit(f"make_release: {version} can't timestamp with a local certificate (TORVADEX_SIGN_TSA_CERT "
                 f"needs osslsigncode 2.6 or later): set TORVADEX_SIGN_TIMESTAMP_URL instead, or install a newer one")


def signing_options(scratch):
    """osslsigncode's options for the certificate the environment names, the password in a file."""
    env = os.environ
    if env.get("TORVADEX_SIGN_PKCS12"):
        options = ["-pkcs12", env["TORVADEX_SIGN_PKCS12"]]
    elif env.get("TORVADEX_SIGN_CERT") and env.get("TORVADEX_SIGN_KEY"):
        options = ["-certs", env["TORVADEX_SIGN_CERT"], "-key", env["TORVADEX_SIGN_KEY"]]
    else:
        sys.exit("make_release: the package is configured as signed: set TORVADEX_SIGN_CERT and TORVADEX_SIGN_KEY, "
                 "or TORVADEX_SIGN_PKCS12")
    if env.get("TORVADEX_SIGN_PASSWORD"):
        password = Path(scratch) / "password"
        password.touch(mode=0o600)
        password.write_text(env["TORVADEX_SIGN_PASSWORD"])
        options += ["-readpass", str(password)]
    if env.get("TORVADEX_SIGN_TIMESTAMP_URL"):
        options += ["-ts", env["TORVADEX_SIGN_TIMESTAMP_URL"]]
    elif env.get("TORVADEX_SIGN_TSA_CERT") and env.get("TORVADEX_SIGN_TSA_KEY"):
        refuse_without_local_timestamps()
        options += ["-TSA-certs", env["TORVADEX_SIGN_TSA_CERT"], "-TSA-key", env["TORVADEX_SIGN_TSA_KEY"]]
    elif env.get("TORVADEX_SIGN_NO_TIMESTAMP") != "1":
        sys.exit("make_release: no timestamp for the signatures: a signature without one is no longer valid once the "
                 "certificate expires or is revoked. Set TORVADEX_SIGN_TIMESTAMP_URL (or TORVADEX_SIGN_TSA_CERT and "
                 "TORVADEX_SIGN_TSA_KEY), or TORVADEX_SIGN_NO_TIMESTAMP=1 to sign without one")
    return options + ["-h", "sha256", "-n", SIGNED_DESCRIPTION]


def sign(file, options):
    signed = file.with_name(file.name + ".signed")
    signed.unlink(missing_ok=True)
    result = subprocess.run(["osslsigncode", "sign", *options, "-in", str(file), "-out", str(signed)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"make_release: signing {file.name} failed:\n{result.stdout}{result.stderr}")
    signed.replace(file)


def signs_type_of(file):
    """Whether osslsigncode knows how to sign a file of this one's type."""
    answer = subprocess.run(["osslsigncode", "verify", "-in", str(file)], capture_output=True, text=True)
    return not any(text in answer.stdout + answer.stderr for text in UNKNOWN_TYPE_ANSWERS)


def files_of(entries):
    """The (path, source) pairs of the entries, a folder entry standing for every file below it."""
    for path, source in entries:
        source = Path(source)
        if source.is_dir():
            for file in sorted(source.rglob("*")):
                if file.is_file():
                    yield (Path(path) / file.relative_to(source)).as_posix(), file
        else:
            yield path, source


def stage(entries, folder, signing, sums_file="SHA256SUMS"):
    """Copies "<path>" from "<source>" for each pair, signs what can be, and lists their SHA-256.
    Returns the scripts that were left unsigned, since the tool can't sign their type."""
    shutil.rmtree(folder, ignore_errors=True)
    sums, unsigned = [], []
    for path, source in files_of(entries):
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        if signing and target.suffix in SIGNED_SUFFIXES:
            sign(target, signing)
        elif signing and target.suffix in SCRIPT_SUFFIXES and not path.startswith(BROWSER_FOLDER):
            if signs_type_of(target):
                sign(target, signing)
            else:
                unsigned.append(path)
        sums.append(f"{hashlib.sha256(target.read_bytes()).hexdigest()}  {path}\n")
    if sums_file:
        (folder / sums_file).write_text("".join(sums))
    return unsigned


def remove_other_packages(release):
    """The packages of other names where these go (a build configured again, signed or with other
    keys, renames its packages), and the folders they were staged in."""
    ours = {Path(release[kind]).resolve() for kind in ("zip", "msi_x86", "msi_x64")}
    for pattern in PACKAGE_PATTERNS:
        for package in Path(release["zip"]).parent.glob(pattern):
            if package.resolve() not in ours:
                package.unlink()
    shutil.rmtree(release["stage"], ignore_errors=True)


def zip_folder(folder, zip_path):
    zip_path.unlink(missing_ok=True)
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as archive:
        for file in sorted(folder.rglob("*")):
            if file.is_file():
                archive.write(file, (Path(folder.name) / file.relative_to(folder)).as_posix())


def build_msi(release, arch, folder, signing):
    out = Path(release[f"msi_{arch}"])
    command = [sys.executable, release["build_msi"], "--arch", arch, "--version", release["version"],
               "--stage", str(folder), "--registration-rows", release["registration_rows"],
               "--registry-script", release["registry_script"], "--libid", release["libid"],
               "--policy-check", release["policy_check"], "--out", str(out)]
    if arch == "x64":
        command += ["--wow-module", str(folder.parent / "wow" / "torvadex.dll")]
    if release["public_keys"]:
        command.append("--test-keys")
    if subprocess.run(command).returncode != 0:
        sys.exit(f"make_release: the {arch} package could not be built")
    if signing:
        sign(out, signing)


def main():
    release = json.loads(Path(sys.argv[1]).read_text())
    refuse_public_keys(release)
    stage_root = Path(release["stage"])
    with tempfile.TemporaryDirectory() as scratch:
        signing = signing_options(scratch) if release["signed"] else None
        remove_other_packages(release)
        zip_tree = stage_root / release["name"]
        unsigned = stage(release["zip_files"], zip_tree, signing)
        zip_folder(zip_tree, Path(release["zip"]))
        if unsigned:
            print(f"make_release: osslsigncode can't sign {', '.join(unsigned)}: SHA256SUMS lists them "
                  "with the other files")

        for arch in ("x86", "x64"):
            folder = stage_root / f"msi-{arch}" / "Torvadex"
            stage(release["msi_files"] + [["torvadex.dll", release[f"module_{arch}"]]], folder, signing)
            if arch == "x64":
                stage([["torvadex.dll", release["module_x86"]]], folder.parent / "wow", signing, sums_file=None)
            build_msi(release, arch, folder, signing)


if __name__ == "__main__":
    main()
