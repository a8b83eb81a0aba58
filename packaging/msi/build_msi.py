#!/usr/bin/env python3
"""Builds an MSI package of the control with wixl and msitools.

The install folder's files come from a staged folder; the module's registration is the rows that
its registry script writes (torvadex-registration-rows) plus the type library through the
installer's own TypeLib table, so repair and removal are the installer's. The site lock's policy
comes from ALLOWEDSITES, ALLOWEDCOMPORTS, ANYSITE, ANYPORT and ALLOWHTTP alone, checked by policy_check.vbs
before the launch conditions, through private properties that its first action clears of whatever
the command line gave them; the lists it writes replace the policy's, on a counter that has the
package too. What wixl can't express (script custom actions, component conditions and attributes,
the TypeLib and RemoveRegistry tables) is added to the database with msibuild afterwards. A package
of a test build says so in its summary information. KEYFILE names the bank's key file, which the
installed probe imports in a deferred action (key_import.vbs): the installer holds only its path.
EXTENSIONID names the extensions the host's manifests let in, checked by policy_check.vbs and
written into the installed manifests by a deferred action (extension_ids.vbs).

  build_msi.py --arch x86|x64 --version a.b.c.d --stage DIR [--wow-module DLL] [--test-keys]
               --registration-rows TOOL --registry-script RGS --libid {GUID} --policy-check VBS --out PACKAGE.msi
"""
import argparse
import hashlib
import re
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

UPGRADE_CODE = "5F0C8B2E-7A41-4D93-B6E5-2C19D8F4A067"
MANUFACTURER = "Torvadex"
PRODUCT = "Torvadex"
MAX_POLICY_ENTRIES = 16  # policy_check.vbs refuses more
# policy_check.vbs's custom actions (action, function, sequence number): the package's own properties
# cleared before AppSearch reads the installed version's lists into some of them, then the check.
POLICY_ACTIONS = (("ClearPolicyProperties", "ClearPackageProperties", 40), ("CheckPolicy", "CheckPackagePolicy", 60),
                  ("CheckExtensionIds", "CheckExtensionIds", 61))
# The key import, deferred, in the system's context, its data (the probe's path and KEYFILE's) set
# by an immediate action just before it: (action, condition, sequence number). On a counter that
# has the package it runs the installed probe before anything changes, since Wine's installer does
# not roll back what a reinstall wrote; on a fresh one, once the files are there.
KEY_IMPORTS = (("ImportKeysBeforeChanges", "Installed", 1510), ("ImportKeys", "NOT Installed", 6560))
KEY_IMPORT_DATA_BEFORE = {"ImportKeysBeforeChanges": 1490, "ImportKeys": 6550}
# The manifests' extension IDs, written by a deferred action (extension_ids.vbs) once the files are
# there, a repair's included: (data action, its sequence number, the action, its sequence number).
EXTENSION_IDS = ("SetWriteExtensionIdsData", 6530, "WriteExtensionIds", 6540)
EXTENSION_IDS_RECORD = "extension_ids_record"
DEFERRED_SYSTEM_VBSCRIPT = 6 | 1024 | 2048  # VBScript in the Binary table, in the script, not impersonated
POLICY_KEY = r"SOFTWARE\Policies\Torvadex"
REMEMBERED_KEY = r"SOFTWARE\Torvadex\Installer"  # the properties an upgrade keeps
POLICY_RECORD = "policy_record"  # the component that remembers the lists and clears the policy for them
# Component attributes: transitive (its condition evaluated again at a reinstall, the component
# installed or removed as it now says), a registry value for key path, 64-bit.
TRANSITIVE, REGISTRY_KEY_PATH, WIN64_COMPONENT = 64, 4, 256
HKLM_ROOT = 2  # HKEY_LOCAL_MACHINE in the Root column of the registry tables
TEST_KEYS_NOTE = ("a test build with test keys: its PIN pad keys are the public defaults, which protect nothing; "
                  "not for a bank's counters")
MODULE_PLACEHOLDER = "@MODULE_PATH@"
HOST_NAME = "com.torvadex.host"
# The keys the browsers read a native messaging host's manifest from, and which manifest each takes.
HOST_KEYS = {r"SOFTWARE\Google\Chrome": "host_manifest", r"SOFTWARE\Microsoft\Edge": "host_manifest",
             r"SOFTWARE\Chromium": "host_manifest", r"SOFTWARE\Mozilla": "firefox_manifest"}
SPECIAL_FILE_IDS = {"torvadex.dll": "module", "torvadex-host.exe": "host", "torvadex-probe.exe": "probe",
                    "com.torvadex.host.json": "host_manifest", "com.torvadex.host.firefox.json": "firefox_manifest"}


def product_version(version):
    """The installer compares only the first three fields of a version, the third up to 65535:
    a.b.c.d becomes a.b.(c * 1000 + d), so that every release upgrades the one before."""
    major, minor, patch, build = (int(field) for field in version.split("."))
    if major > 255 or minor > 255 or build > 999 or patch * 1000 + build > 65535:
        sys.exit(f"build_msi: {version} has no installer version (a, b up to 255, c up to 64, d up to 999)")
    return f"{major}.{minor}.{patch * 1000 + build}"


def stable_guid(*parts):
    """A component GUID that stays the same for the same file across builds and versions."""
    return str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), "/".join(parts))).upper()


def identifier(prefix, text):
    cleaned = re.sub(r"[^A-Za-z0-9_.]", "_", text)
    if len(prefix) + len(cleaned) > 60:
        cleaned = cleaned[-40:] + "_" + hashlib.sha1(text.encode()).hexdigest()[:8]
    return prefix + cleaned


def formatted(text):
    """Text that the installer's formatting leaves as it is."""
    return re.sub(r"([\[\]])", r"[\\\1]", text)


def registration_rows(args, file_id):
    """The RegistryValue elements of what the module's registry script writes, for the file."""
    rows = subprocess.run([args.registration_rows, args.registry_script, MODULE_PLACEHOLDER], capture_output=True,
                          text=True, check=True).stdout
    lines = []
    for line in rows.splitlines():
        key, name, data = line.split("\t")
        value = formatted(data).replace(formatted(MODULE_PLACEHOLDER), f"[!{file_id}]")
        name_attribute = f" Name={quoteattr(name)}" if name else ""
        lines.append(f'<RegistryValue Root="HKCR" Key={quoteattr(key)}{name_attribute} Type="string" '
                     f'Value={quoteattr(value)}/>')
    return lines


def directory_tree(stage, win64, arch, extra_rows):
    """The Directory elements below the install folder, one component per file (with the rows that
    extra_rows gives for its path), and the components' ids."""
    components = []

    def emit(folder):
        out = []
        for entry in sorted(folder.iterdir()):
            relative = entry.relative_to(stage).as_posix()
            if entry.is_dir():
                out.append(f'<Directory Id="{identifier("dir_", relative)}" Name={quoteattr(entry.name)}>')
                out += emit(entry)
                out.append("</Directory>")
                continue
            file_id = SPECIAL_FILE_IDS.get(relative, identifier("file_", relative))
            component = identifier("c_", relative)
            components.append(component)
            out.append(f'<Component Id="{component}" Guid="{stable_guid(arch, relative)}" Win64="{win64}">')
            out.append(f'<File Id="{file_id}" Source={quoteattr("stage/" + relative)} KeyPath="yes"/>')
            out += extra_rows.get(relative, [])
            out.append("</Component>")
        return out

    return emit(stage), components


def policy_components(win64):
    """Each policy list of n entries, written by the one of its components that writes n slots (the
    installer would write an empty slot as an empty string); and the record of the lists given, whose
    component also clears both policy values (RemoveRegistry) before the lists are written. The
    components with their conditions, and the lines."""
    components, lines = [], []
    for kind, value_name in (("Site", "AllowedSites"), ("Port", "AllowedComPorts")):
        for count in range(1, MAX_POLICY_ENTRIES + 1):
            component = f"policy_{kind.lower()}s{count}"
            components.append((component, f"Torvadex{kind}Count = {count}"))
            # Each entry "[~]"-prefixed: a removal takes away only the entries the slots name.
            entries = "".join(f"[~][Torvadex{kind}{slot}]" for slot in range(1, count + 1))
            lines.append(f'<Component Id="{component}" Guid="{stable_guid(win64, component)}" Win64="{win64}">')
            lines.append(f'<RegistryValue Root="HKLM" Key="{POLICY_KEY}" Name="{value_name}" Type="multistring" '
                         f'Value="{entries}" KeyPath="yes"/>')
            lines.append("</Component>")
    components.append((POLICY_RECORD, "TorvadexWritePolicy"))
    lines.append(f'<Component Id="{POLICY_RECORD}" Guid="{stable_guid(win64, POLICY_RECORD)}" Win64="{win64}">')
    for name, prop in (("AllowedSites", "TorvadexSites"), ("AllowedComPorts", "TorvadexPorts"),
                       ("AnySite", "ANYSITE"), ("AnyPort", "ANYPORT"), ("AllowHttp", "ALLOWHTTP")):
        keypath = ' KeyPath="yes"' if name == "AnySite" else ""
        lines.append(f'<RegistryValue Root="HKLM" Key="{REMEMBERED_KEY}" Name="{name}" Type="string" '
                     f'Value="[{prop}]"{keypath}/>')
    lines.append("</Component>")
    lines.append(f'<Component Id="{EXTENSION_IDS_RECORD}" Guid="{stable_guid(win64, EXTENSION_IDS_RECORD)}" Win64="{win64}">')
    lines.append(f'<RegistryValue Root="HKLM" Key="{REMEMBERED_KEY}" Name="ExtensionIds" Type="string" '
                 f'Value="[TorvadexExtensionIds]" KeyPath="yes"/>')
    lines.append("</Component>")
    return components, lines


def searches(win64):
    lines = []
    for prop, name in (("TorvadexSavedSites", "AllowedSites"), ("TorvadexSavedPorts", "AllowedComPorts"),
                       ("TorvadexSavedAnySite", "AnySite"), ("TorvadexSavedAnyPort", "AnyPort"),
                       ("TorvadexSavedAllowHttp", "AllowHttp"), ("TorvadexSavedExtensionIds", "ExtensionIds")):
        lines.append(f'<Property Id="{prop}"><RegistrySearch Id="search_{name}" Root="HKLM" '
                     f'Key="{REMEMBERED_KEY}" Name="{name}" Type="raw" Win64="{win64}"/></Property>')
    return lines


def key_import_data(action):
    return "Set" + action + "Data"


def key_import_condition(when):
    return f'KEYFILE AND {when} AND NOT REMOVE~="ALL"'


def summary_information(args):
    """The Package element: what Explorer and msiinfo show of the package, a test build marked."""
    subject = f"Torvadex control {args.version} ({args.arch})"
    comments = f"Installs the Torvadex control {args.version} and its browser host."
    keywords = "Installer, Torvadex"
    if args.test_keys:
        subject += ", test keys"
        comments += f" This is {TEST_KEYS_NOTE}."
        keywords += ", test keys"
    return (f'<Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" Description={quoteattr(subject)} '
            f'Comments={quoteattr(comments)} Keywords={quoteattr(keywords)}/>')


def wxs(args):
    x64 = args.arch == "x64"
    win64 = "yes" if x64 else "no"
    stage = Path(args.stage)
    extra_rows = {
        "torvadex.dll": registration_rows(args, "module"),
        "torvadex-host.exe": [
            f'<RegistryValue Root="HKLM" Key="{key}\\NativeMessagingHosts\\{HOST_NAME}" Type="string" '
            f'Value="[#{manifest}]"/>' for key, manifest in HOST_KEYS.items()]}
    tree, file_components = directory_tree(stage, win64, args.arch, extra_rows)
    folder = "ProgramFiles64Folder" if x64 else "ProgramFilesFolder"
    policy, policy_lines = policy_components(win64)

    wow = []
    if args.wow_module:
        wow = ['<Directory Id="ProgramFilesFolder">', '<Directory Id="WOWFOLDER" Name="Torvadex">',
               f'<Component Id="c_wow_module" Guid="{stable_guid("wow", "torvadex.dll")}" Win64="no">',
               f'<File Id="wow_module" Name="torvadex.dll" Source="wow/torvadex.dll" KeyPath="yes"/>',
               *registration_rows(args, "wow_module"),
               "</Component>", "</Directory>", "</Directory>"]
        file_components.append("c_wow_module")

    platform_condition = ('<Condition Message="This package is for 64-bit Windows: use the 32-bit package on 32-bit '
                          'Windows.">VersionNT64</Condition>' if x64 else
                          '<Condition Message="This package is for 32-bit Windows: on 64-bit Windows install the '
                          '64-bit package, which carries both modules and sets the policy where both read it.">'
                          'NOT VersionNT64</Condition>')
    refs = "".join(f'<ComponentRef Id="{c}"/>' for c in file_components + [c for c, _ in policy])
    custom_actions = "".join(f'<Custom Action="{action}" Sequence="{number}"/>' for action, _, number in POLICY_ACTIONS)
    key_import = "".join(f'<Custom Action="{key_import_data(action)}" Sequence="{KEY_IMPORT_DATA_BEFORE[action]}">'
                         f'{escape(key_import_condition(when))}</Custom>'
                         f'<Custom Action="{action}" Sequence="{number}">{escape(key_import_condition(when))}</Custom>'
                         for action, when, number in KEY_IMPORTS)
    data_action, data_number, extension_action, extension_number = EXTENSION_IDS
    not_removal = escape('NOT REMOVE~="ALL"')
    key_import += "".join(f'<Custom Action="{action}" Sequence="{number}">{not_removal}</Custom>'
                          for action, number in ((data_action, data_number), (extension_action, extension_number)))
    return "\n".join([
        '<?xml version="1.0" encoding="utf-8"?>',
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        f'<Product Id="*" Name="{PRODUCT}" Language="1033" Version="{product_version(args.version)}" Manufacturer="{MANUFACTURER}" '
        f'UpgradeCode="{UPGRADE_CODE}">',
        summary_information(args),
        '<Media Id="1" Cabinet="torvadex.cab" EmbedCab="yes"/>',
        '<MajorUpgrade DowngradeErrorMessage="A newer version of Torvadex is installed: remove it first to go back."/>',
        platform_condition,
        # Set only where a list given, or remembered, is refused: on an installed counter too.
        '<Condition Message="[TorvadexPolicyProblem]">NOT TorvadexPolicyProblem</Condition>',
        *searches(win64),
        '<Binary Id="policy_check" SourceFile="policy_check.vbs"/>',
        # wixl has no script custom actions: these are made VBScript calls by fix_database.
        *(f'<CustomAction Id="{action}" BinaryKey="policy_check" DllEntry="{function}"/>'
          for action, function, _ in POLICY_ACTIONS),
        # Also at removal, with the remembered lists: removing an appended entry needs its value.
        *(f'<{sequence}>{custom_actions}{key_import if sequence == "InstallExecuteSequence" else ""}</{sequence}>'
          for sequence in ("InstallExecuteSequence", "InstallUISequence")),
        # Neither the key file's path nor the import's data is written to a log.
        f'<Property Id="MsiHiddenProperties" Value="KEYFILE;{";".join(action for action, _, _ in KEY_IMPORTS)}"/>',
        '<Binary Id="key_import" SourceFile="key_import.vbs"/>',
        *(f'<CustomAction Id="{key_import_data(action)}" Property="{action}" Value="[#probe]|[KEYFILE]"/>'
          f'<CustomAction Id="{action}" BinaryKey="key_import" DllEntry="ImportKeys"/>' for action, _, _ in KEY_IMPORTS),
        '<Binary Id="extension_ids" SourceFile="extension_ids.vbs"/>',
        f'<CustomAction Id="{data_action}" Property="{extension_action}" '
        'Value="[#host_manifest]|[#firefox_manifest]|[TorvadexChromiumIds]|[TorvadexFirefoxIds]"/>',
        f'<CustomAction Id="{extension_action}" BinaryKey="extension_ids" DllEntry="WriteExtensionIds"/>',
        '<Directory Id="TARGETDIR" Name="SourceDir">',
        f'<Directory Id="{folder}">',
        '<Directory Id="INSTALLFOLDER" Name="Torvadex">',
        *tree,
        *policy_lines,
        "</Directory>", "</Directory>",
        *wow,
        "</Directory>",
        f'<Feature Id="Main" Level="1">{refs}<ComponentRef Id="{EXTENSION_IDS_RECORD}"/></Feature>',
        "</Product>", "</Wix>", ""]), policy


def run(command, folder=None):
    result = subprocess.run(command, capture_output=True, text=True, cwd=folder)
    # wixl drops what it does not know with only a warning: every warning is a fault here.
    if result.returncode != 0 or result.stderr.strip() or "WARNING" in result.stdout:
        sys.exit(f"build_msi: {' '.join(command[:2])} failed:\n{result.stdout}{result.stderr}")


def fix_database(msi, policy, args):
    # VBScript in the Binary table
    queries = [f"UPDATE CustomAction SET Type=6 WHERE Action='{action}'" for action, _, _ in POLICY_ACTIONS]
    queries += [f"UPDATE CustomAction SET Type={DEFERRED_SYSTEM_VBSCRIPT} WHERE Action='{action}'"
                for action in [action for action, _, _ in KEY_IMPORTS] + [EXTENSION_IDS[2]]]
    attributes = TRANSITIVE | REGISTRY_KEY_PATH | (WIN64_COMPONENT if args.arch == "x64" else 0)
    queries += [f"UPDATE Component SET Condition='{prop}', Attributes={attributes} WHERE Component='{c}'"
                for c, prop in policy]
    queries.append("CREATE TABLE RemoveRegistry (RemoveRegistry CHAR(72) NOT NULL, Root INT NOT NULL, "
                   "`Key` CHAR(255) NOT NULL LOCALIZABLE, Name CHAR(255) LOCALIZABLE, Component_ CHAR(72) NOT NULL "
                   "PRIMARY KEY RemoveRegistry)")
    queries += [f"INSERT INTO RemoveRegistry (RemoveRegistry, Root, `Key`, Name, Component_) VALUES "
                f"('clear_{name}', {HKLM_ROOT}, '{POLICY_KEY}', '{name}', '{POLICY_RECORD}')"
                for name in ("AllowedSites", "AllowedComPorts")]
    queries.append("CREATE TABLE TypeLib (LibID CHAR(38) NOT NULL, Language INT NOT NULL, Component_ CHAR(72) NOT NULL, "
                   "Version LONG, Description CHAR(128) LOCALIZABLE, Directory_ CHAR(72), Feature_ CHAR(38) NOT NULL, "
                   "Cost LONG PRIMARY KEY LibID, Language, Component_)")
    major, minor = args.typelib_version.split(".")
    modules = [(identifier("c_", "torvadex.dll"), "INSTALLFOLDER")]
    if args.wow_module:
        modules.append(("c_wow_module", "WOWFOLDER"))
    for component, directory in modules:
        queries.append(f"INSERT INTO TypeLib (LibID, Language, Component_, Version, Directory_, Feature_) VALUES "
                       f"('{args.libid}', 0, '{component}', {int(major) * 256 + int(minor)}, '{directory}', 'Main')")
    # Wine's installer unregisters a type library only for its own bitness: the library's key goes
    # with the package's module ("-": the key and all below it, at removal).
    queries.append(f"INSERT INTO Registry (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES "
                   f"('typelib_removal', 0, 'TypeLib\\{args.libid}', '-', '{modules[0][0]}')")
    queries.append("INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('UnregisterTypeLibraries', 2300)")
    queries.append("INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RegisterTypeLibraries', 5500)")
    for query in queries:
        run(["msibuild", str(msi), "-q", query])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", choices=["x86", "x64"], required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("--wow-module")
    parser.add_argument("--registration-rows", required=True)
    parser.add_argument("--registry-script", required=True)
    parser.add_argument("--libid", required=True)
    parser.add_argument("--typelib-version", default="1.0")
    parser.add_argument("--policy-check", required=True)
    parser.add_argument("--test-keys", action="store_true", help="the build's PIN pad keys are the public defaults")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = Path(args.out)
    source, policy = wxs(args)
    with tempfile.TemporaryDirectory() as folder:
        # wixl takes only file names relative to the folder it runs in.
        scratch = Path(folder)
        (scratch / "stage").symlink_to(Path(args.stage).resolve())
        (scratch / "policy_check.vbs").symlink_to(Path(args.policy_check).resolve())
        for script in ("key_import.vbs", "extension_ids.vbs"):
            (scratch / script).symlink_to(Path(__file__).resolve().parent / script)
        if args.wow_module:
            (scratch / "wow").mkdir()
            (scratch / "wow" / "torvadex.dll").symlink_to(Path(args.wow_module).resolve())
        (scratch / "torvadex.wxs").write_text(source, encoding="utf-8")
        msi = scratch / out.name
        run(["wixl", "-a", args.arch, "-o", msi.name, "torvadex.wxs"], scratch)
        fix_database(msi, policy, args)
        out.unlink(missing_ok=True)
        msi.replace(out)


if __name__ == "__main__":
    main()
