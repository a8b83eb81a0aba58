#!/usr/bin/env python3
"""What the release packages carry: the ZIP and both MSI packages hold what a deployment needs,
DEPLOYMENT.md covers what an administrator does with the package and names nothing of the source
tree, every file that a packaged document names is in the package that carries the document, and
an MSI package of a test build says so in its summary information.

  package_contents_test.py <package.zip> <package-x86.msi> <package-x64.msi>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path, PurePosixPath

ZIP, MSI_X86, MSI_X64 = (Path(argument) for argument in sys.argv[1:4])

EVERY_PACKAGE = {"DEPLOYMENT.md", "SHA256SUMS", "docs/reference.md", "pinpad/KEYS.md", "torvadex-probe.exe",
                 "policy/torvadex.admx", "policy/en-US/torvadex.adml", "browser/README.md",
                 "browser/extension/manifest.json", "browser/extension-chromium/manifest.json",
                 "browser/extension-firefox/manifest.json", "browser/torvadex.xpi", "browser/torvadex.js"}
ZIP_ONLY = {"x86/torvadex.dll", "x64/torvadex.dll", "torvadex.tlb", "install.cmd", "uninstall.cmd", "policy_check.vbs",
            "browser/torvadex-host.exe", "browser/install/windows/com.torvadex.host.json",
            "browser/install/windows/firefox/com.torvadex.host.json", "examples/counter.js"}
MSI_ONLY = {"torvadex.dll", "torvadex-host.exe", "com.torvadex.host.json", "com.torvadex.host.firefox.json"}

# Names in the documents that are no file of a Windows package: the project's sources and build
# trees (for developers), the Linux install, and files on the machine or in a browser profile.
NOT_PACKAGED = ("build/", "tests/", "tools/", "host/", "core/", "sim/", "server/", "module/", "win/", "control/",
                "sitelock/", "trace/", "probe/", "fuzz/", "bench/", "pinpad/generated/", "demo/", "make_extension.py",
                "install/linux/", "CMakeLists.txt", "CMakeCache.txt", "run.sh", "policies.json", "PROFILE/")
FILE_NAME = re.compile(r"^[\w.\-/\\]+\.(md|json|reg|cmd|exe|dll|tlb|js|html|vbs|admx|adml|msi|xpi|zip)$|^[\w\-/]+/$")
LINK = re.compile(r"\]\(([^)\s#]+)(#[^)]*)?\)")
CODE = re.compile(r"`([^`\n]+)`")


def zip_files():
    with zipfile.ZipFile(ZIP) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
    top = {PurePosixPath(name).parts[0] for name in names}
    assert len(top) == 1, f"the ZIP holds more than one folder: {top}"
    return {str(PurePosixPath(*PurePosixPath(name).parts[1:])) for name in names}


def msi_table(msi, table):
    rows = subprocess.run(["msiinfo", "export", str(msi), table], capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in rows.splitlines()[3:]]


def msi_files(msi):
    """The installed files' paths below the package's install folder (INSTALLFOLDER)."""
    directories = {row[0]: (row[1], row[2].split("|")[-1].split(":")[0]) for row in msi_table(msi, "Directory")}
    component_directory = {row[0]: row[2] for row in msi_table(msi, "Component")}

    def path_of(directory):
        if directory == "INSTALLFOLDER":
            return PurePosixPath()
        parent, name = directories[directory]
        if not parent or parent == "TARGETDIR":
            return None  # outside the install folder (the 64-bit package's 32-bit module)
        above = path_of(parent)
        return None if above is None else above / name

    files = set()
    for row in msi_table(msi, "File"):
        folder = path_of(component_directory[row[1]])
        if folder is not None:
            files.add(str(folder / row[2].split("|")[-1]))
    return files


def named_files(document_text):
    """The file and folder names a document gives: its links and its code spans that look like one,
    outside code blocks."""
    prose = re.sub(r"```.*?```", "", document_text, flags=re.S)
    names = [match.group(1) for match in LINK.finditer(prose) if "://" not in match.group(1)]
    names += [match.group(1) for match in CODE.finditer(prose) if FILE_NAME.match(match.group(1))]
    return [name.replace("\\", "/") for name in names if "<" not in name and ":" not in name]


def missing_names(document, text, files):
    """The names the document at path document gives that files don't hold."""
    folders = {str(PurePosixPath(file).parent) + "/" for file in files} | {
        "/".join(PurePosixPath(file).parts[:depth]) + "/" for file in files for depth in range(1, 4)}
    base = PurePosixPath(document).parent
    missing = []
    for name in named_files(text):
        if name.startswith(NOT_PACKAGED) or name.startswith("/"):  # or a place on the machine
            continue
        relative = os.path.normpath(base / name) + ("/" if name.endswith("/") else "")
        if {name, relative} & (files | folders):
            continue
        # A bare file name stands for that file wherever the package keeps it.
        if "/" not in name and any(PurePosixPath(file).name == name for file in files):
            continue
        missing.append(name)
    return missing


class PackageContents(unittest.TestCase):
    def check_documents(self, files, read, described_elsewhere=frozenset()):
        """described_elsewhere: files the documents name as another package's."""
        for document in sorted(file for file in files if file.endswith(".md")):
            with self.subTest(document=document):
                self.assertEqual(missing_names(document, read(document), files | described_elsewhere), [],
                                 f"{document} names files the package does not hold")

    def test_zip_holds_what_it_needs_and_what_its_documents_name(self):
        files = zip_files()
        self.assertEqual((EVERY_PACKAGE | ZIP_ONLY) - files, set())
        with zipfile.ZipFile(ZIP) as archive:
            top = archive.namelist()[0].split("/")[0]
            self.check_documents(files, lambda path: archive.read(f"{top}/{path}").decode("utf-8"))

    def test_msi_packages_hold_what_they_need_and_what_their_documents_name(self):
        for msi in (MSI_X86, MSI_X64):
            with self.subTest(package=msi.name), tempfile.TemporaryDirectory() as folder:
                files = msi_files(msi)
                self.assertEqual((EVERY_PACKAGE | MSI_ONLY) - files, set())
                subprocess.run(["msiextract", "--directory", folder, str(msi)], capture_output=True, check=True)
                extracted = {str(path.relative_to(folder)): path for path in Path(folder).rglob("*") if path.is_file()}

                def read(document):
                    found = [path for relative, path in extracted.items() if relative.endswith("/" + document)]
                    self.assertTrue(found, f"{document} was not extracted from {msi.name}")
                    return found[0].read_text(encoding="utf-8")

                # The documents also describe the ZIP, whose install scripts and module folders the
                # MSI packages replace with their own install.
                self.check_documents(files, read, described_elsewhere=ZIP_ONLY)

    def test_a_test_build_says_so_in_the_msi_summary(self):
        test_build = "-testkeys" in ZIP.name
        for msi in (MSI_X86, MSI_X64):
            summary = subprocess.run(["msiinfo", "suminfo", str(msi)], capture_output=True, text=True,
                                     check=True).stdout
            fields = {line.split(":", 1)[0]: line.split(":", 1)[1] for line in summary.splitlines() if ":" in line}
            for field in ("Subject", "Keywords", "Comments"):
                with self.subTest(package=msi.name, field=field):
                    self.assertEqual("test keys" in fields[field], test_build, fields[field])

    def test_the_64_bit_package_also_installs_the_32_bit_module(self):
        modules = [row for row in msi_table(MSI_X64, "File") if row[2].split("|")[-1] == "torvadex.dll"]
        self.assertEqual(len(modules), 2)

    def test_registry_files_leave_the_site_lock_alone(self):
        # What install.cmd, the MSI packages or Group Policy wrote must survive importing any of them.
        with zipfile.ZipFile(ZIP) as archive:
            for name in (name for name in archive.namelist() if name.endswith(".reg")):
                with self.subTest(file=name):
                    text = archive.read(name).decode("utf-8")
                    self.assertNotRegex(text, r"(?i)\[-?HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Torvadex")

    def test_deployment_document_is_for_the_administrator(self):
        with zipfile.ZipFile(ZIP) as archive:
            top = archive.namelist()[0].split("/")[0]
            text = archive.read(f"{top}/DEPLOYMENT.md").decode("utf-8")
        topics = ("AllowedSites", "AllowedComPorts", "ALLOWEDSITES", "ANYSITE=1", "ANYPORT=1", "Trusted sites zone",
                  "TraceFile", "0x400", "install.cmd", "uninstall.cmd", "torvadex.admx", "Assigned",
                  "REINSTALL=ALL", "msiexec /x", "KEEPPOLICY=1", "Programs and Features", "SHA256SUMS",
                  "browser-policy.reg", "pjongbobbldjdeoaelgobklfogjhikbh", "torvadex-probe", "diagnostics page",
                  "PIN pad keys")
        for topic in topics:
            with self.subTest(topic=topic):
                self.assertIn(topic, text)
        # Its reader has the package, not the source: nothing to build, no tree of the project's.
        for source_only in ("run.sh", "build/", "cmake", "CMakeLists"):
            with self.subTest(source_only=source_only):
                self.assertFalse(source_only in text, f"DEPLOYMENT.md names {source_only}")
        kill_bit = [line for line in text.splitlines() if "ActiveX Compatibility" in line and "0x400" in line]
        self.assertEqual({line.split()[-1] for line in kill_bit}, {"/reg:32", "/reg:64"},
                         "the kill bit must be set in both registry views")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
