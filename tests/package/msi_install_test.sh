#!/usr/bin/env bash
# An MSI package as a software distribution installs it, in a fresh prefix of its bitness: it
# writes exactly the registration that DllRegisterServer writes; a malformed origin or port, a
# wildcard over a public suffix, or no origin (or no port) without ANYSITE=1 (ANYPORT=1), stops it
# with the reason and changes nothing; installed with a policy, the package's own properties given
# beside it adding nothing, run again with new lists it replaces the policy and its record of it
# exactly, or refuses them and changes nothing; a repair restores every file and key it owns; the
# counter example runs from each script host against the simulated devices and a page off the
# list is refused; the next version upgrades it in place keeping the policy, this one can't
# downgrade that, and removal leaves nothing (but the policy, when asked to keep it, and the PIN
# pad keys). Given KEYFILE, the package installs the bank's keys with the installed probe: the
# control's session PIN entry then runs under them against a pad that holds them, msiexec's log
# holds no byte of them, a refused key file fails the install and changes nothing, and a repair,
# an upgrade or a removal keeps them. EXTENSIONID writes the bank's own extensions into the host's
# manifests, kept by a repair; a malformed one is refused. The 64-bit
# test also shows the 32-bit package refused on 64-bit Windows, ANYSITE=1 with an origin in a slot
# writing no list, and a policy that Group Policy set letting the package install with no
# property, that policy left as it was.
#   msi_install_test.sh <package.msi> <win64|win32> <torvadex-sim> <source dir> <scratch dir>
#                       <packaging build dir> <32-bit script_host.exe> [<64-bit script_host.exe>]
set -euo pipefail
. "$(dirname "$0")/deployment.sh"
msi=$1 arch=$2 packaging=$6
deployment_init "$5" "$arch" "$3" "$4" "$7" "${8:-}"
readonly SITES="https://counter.bank.example;https://*.bank.example" PORTS="$READER_PORT,$PAD_PORT"
readonly EXPECTED_SITES='https://counter.bank.example\0https://*.bank.example' EXPECTED_PORTS="$READER_PORT\\0$PAD_PORT"
readonly INSTALL_FAILED=67  # 1603, modulo 256 under Wine
# The bank's keys of the end-to-end tests (no build holds them), their check values, and the
# single-DES session entry under DEFAULT_MASTER_KEY that a pad holding it answers with the PIN.
readonly KEYS='HKLM\SOFTWARE\Torvadex\Keys' BANK_KEYS=$source/tests/e2e/bank_keys.txt BANK_MASTER=2C7F1A93E54B08D6
readonly BANK_CHECK_VALUES=("DEFAULT_MASTER_KEY *check value A9E940" "DEFAULT_MASTER_KEY_DOUBLE *check value 1178E3"
                            "SESSION_MASTER_KEY_TRIPLE *check value 044B58")
readonly DES_ENTRY="1B 52 0D 0A 1B 53 30 31 30 33 $(printf '.. %.0s' {1..16})0D 0A 1B 41 30 31 30 33 0D 0A
                    1B 4E 30 35 0D 0A 1B 46 30 31 0D 0A 1B 43 0D 0A"
# The properties the package sets for itself, given on the command line as an attacker would: the
# slots its policy values are written from (upper case as they once were public, and as they are
# now), the lists it remembers for an upgrade and the ones it reads back from there.
readonly SMUGGLED=(TORVADEXSITE2=https://evil.example TORVADEXSITE3=https://evil.example TORVADEXPORT3=9
                   TorvadexSite3=https://evil.example TorvadexPort3=9 TORVADEXSITES=https://evil.example
                   TorvadexSites=https://evil.example TorvadexPorts=9 TORVADEXSITECOUNT=3 TorvadexPortCount=3)

msiexec() {  # <msiexec arguments...>: the exit code, the log in $scratch/msi.log
  local code=0
  wine msiexec "$@" /qn /l*v "$(winepath -w "$scratch/msi.log")" >/dev/null 2>&1 || code=$?
  return $code
}

remembered() {  # <value name>: the package's record of the list it was given
  wine reg query 'HKLM\SOFTWARE\Torvadex\Installer' /v "$1" $native_view 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_SZ *//p"
}

log_text() {  # msiexec's log as text, whichever encoding Wine wrote it in: read as either
  iconv -f UTF-16LE -t UTF-8 "$scratch/msi.log" 2>/dev/null
  cat "$scratch/msi.log"
}

keys_installed() {  # <what the check is of>: the probe of the package shows the bank's keys
  local shown
  shown=$(wine "$program_files/Torvadex/torvadex-probe.exe" keys 2>&1 | tr -d '\r') || fail "$1: torvadex-probe keys failed: $shown"
  for value in "${BANK_CHECK_VALUES[@]}"; do
    grep -q "$value" <<<"$shown" || fail "$1: the probe does not show '$value': $shown"
  done
}

remove_kept_keys() {  # after a removal: the PIN pad keys, the bank's, are left, and then deleted here
  wine reg query "$KEYS" $native_view >/dev/null 2>&1 || fail "the removal took the PIN pad keys"
  wine reg query 'HKLM\SOFTWARE\Torvadex\Installer' $native_view >/dev/null 2>&1 && fail "the removal left its record"
  # The store's parent key holds nothing else of the component now.
  wine reg delete 'HKLM\SOFTWARE\Torvadex' /f $native_view >/dev/null
  echo "the removal left the PIN pad keys"
}

installer_version() {  # a.b.c.d as the package gives it to the installer, a.b.(c * 1000 + d)
  local a b c d
  IFS=. read -r a b c d <<<"$1"
  echo "$a.$b.$((c * 1000 + d))"
}

registration() {  # the module's classes, ProgIDs, type library and interface in every view
  local view key
  for view in "${views[@]}"; do
    for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Torvadex.vadex' 'HKCR\Torvadex.vadex.1' "HKCR\\TypeLib\\$LIBID" \
               "HKCR\\Interface\\$IID"; do
      echo "[$key $view]"
      wine reg query "$key" /s "$view" 2>/dev/null | tr -d '\r'
    done
  done
}

# What DllRegisterServer writes for the modules at the places the package installs them. The
# type library's key is shared by both views, and its HELPDIR is the last registered module's:
# the package registers the 32-bit one last, so the 32-bit module is registered last here too.
program_files=$WINEPREFIX/drive_c/"Program Files"
if [ "$arch" = win64 ]; then
  modules=("/usr/lib/wine/wine64|C:/windows/system32|$program_files/Torvadex|$packaging/stage/msi-x64/Torvadex"
           "wine|C:/windows/syswow64|$program_files (x86)/Torvadex|$packaging/stage/msi-x64/wow")
else
  modules=("wine|C:/windows/system32|$program_files/Torvadex|$packaging/stage/msi-x86/Torvadex")
fi
for module in "${modules[@]}"; do
  IFS='|' read -r loader tools folder staged <<<"$module"
  mkdir -p "$folder" && cp "$staged/torvadex.dll" "$folder/"
  "$loader" "$tools/regsvr32.exe" /s "$(winepath -w "$folder/torvadex.dll")" || fail "regsvr32 $folder"
done
expected=$(registration)
grep -q InprocServer32 <<<"$expected" || fail "regsvr32 registered nothing"
for module in "${modules[@]}"; do
  IFS='|' read -r loader tools folder staged <<<"$module"
  "$loader" "$tools/regsvr32.exe" /u /s "$(winepath -w "$folder/torvadex.dll")"
  rm -r "$folder"
done
nothing_left

# Refused installs: properties | what the log must say.
# The forms themselves are policy_check.vbs's, shared with install.cmd, whose test goes through
# them all; these show the package's launch condition stopping on each kind of refusal.
refusals=(
  "ALLOWEDSITES=counter.bank.example|'counter.bank.example' is not an origin of the form https://host[:port] or https://*.domain[:port]"
  "ALLOWEDSITES=https://bank.example ALLOWEDCOMPORTS=COM3|'COM3' is not a COM port number"
  "ALLOWEDSITES=https://*.com ALLOWEDCOMPORTS=1|would allow every site below 'com'"
  "ALLOWEDSITES=https://bank.example|no COM port given"
  "ALLOWEDSITES=http://bank.example ALLOWEDCOMPORTS=1|'http://bank.example' is a plain http origin: the PIN would travel unencrypted in the page; use https, or say so explicitly with ALLOWHTTP=1"
  "ALLOWEDCOMPORTS=1;2|with ANYSITE=1"
  "|with ANYSITE=1"
  "TORVADEXSAVEDSITES=https://evil.example TorvadexSavedSites=https://evil.example|with ANYSITE=1")
before=$(registry_snapshot)
for case in "${refusals[@]}"; do
  IFS='|' read -r properties said <<<"$case"
  code=0
  # shellcheck disable=SC2086 # the properties are words
  msiexec /i "$(winepath -w "$msi")" $properties || code=$?
  [ "$code" -eq $INSTALL_FAILED ] || fail "msiexec /i with '$properties' exited $code, not $INSTALL_FAILED"
  iconv -f UTF-16LE -t UTF-8 "$scratch/msi.log" 2>/dev/null | grep -qF -- "$said" || grep -aqF -- "$said" "$scratch/msi.log" ||
    fail "the log of the install with '$properties' does not say \"$said\""
done
if [ "$arch" = win64 ]; then
  code=0
  msiexec /i "$(winepath -w "${msi%-x64.msi}-x86.msi")" ANYSITE=1 ANYPORT=1 || code=$?
  [ "$code" -eq $INSTALL_FAILED ] || fail "the 32-bit package installed on 64-bit Windows (exit $code)"
fi
[ "$(registry_snapshot)" = "$before" ] || fail "a refused install changed the registry or the program folders"
echo "${#refusals[@]} malformed installs stopped with their reason and changed nothing"

# A key file the probe refuses fails the install with the probe's reason, and nothing stays.
short_keys=$scratch/short_keys.txt
printf 'DEFAULT_MASTER_KEY_HEX=2C7F1A93\n' >"$short_keys"
code=0
msiexec /i "$(winepath -w "$msi")" ALLOWEDSITES="$SITES" ALLOWEDCOMPORTS="$PORTS" KEYFILE="$(winepath -w "$short_keys")" || code=$?
[ "$code" -eq $INSTALL_FAILED ] || fail "the install with a refused key file exited $code, not $INSTALL_FAILED"
log_text | grep -qF "line 1: DEFAULT_MASTER_KEY_HEX must be exactly 16 hexadecimal digits" ||
  fail "the log of the install with a refused key file does not give the probe's reason"
[ "$(registry_snapshot)" = "$before" ] || { diff <(echo "$before") <(registry_snapshot) >&2; fail "the install with a refused key file left the above"; }
echo "a refused key file failed the install with its reason and changed nothing"

msiexec /i "$(winepath -w "$msi")" ALLOWEDSITES="$SITES" ALLOWEDCOMPORTS="$PORTS" KEYFILE="$(winepath -w "$BANK_KEYS")" \
  "${SMUGGLED[@]}" || fail "the install failed"
# No byte of a key in the log: no key, nor a half of one, in hexadecimal of either case or as its
# characters, in the log's bytes or in UTF-16.
python3 - "$scratch/msi.log" "$BANK_KEYS" <<'PY' || fail "msiexec's log holds key bytes"
import sys
log = open(sys.argv[1], "rb").read()
keys = [bytes.fromhex(line.split("=", 1)[1]) for line in open(sys.argv[2]) if "_HEX=" in line and not line.startswith("#")]
assert keys, "no key in the key file"
parts = {piece for key in keys for piece in [key] + [key[i:i + 8] for i in range(0, len(key), 8)]}
forms = {form for piece in parts for form in (piece.hex().upper(), piece.hex().lower(), piece.decode("latin-1"))}
found = [form for form in forms for encoding in ("latin-1", "utf-16-le") if form.encode(encoding) in log]
sys.exit(1 if found else 0)
PY
log_text | grep -q "check value A9E940" || fail "the log does not show the check values the probe printed"
keys_installed "KEYFILE="
echo "KEYFILE= installed the bank's keys, the log holding none of their bytes, the probe showing their check values"
# The control's session PIN entry under DEFAULT_MASTER_KEY: the pad, which holds the bank's key,
# recovers the session key and answers with the PIN under it, which the control must decrypt.
for host in "${hosts[@]}"; do
  TORVADEX_WINE=${host%%:*} "$source/tests/e2e/run_with_device.sh" "$sim" "$scratch" $PAD_PORT \
    "model pinpad pin=86420 typing=600 key=1:$BANK_MASTER" 0 "$DES_ENTRY" "$source/tests/e2e" \
    "${host#*:}" //nologo device_steps.js $PAD_PORT pin 1 0 1 5 5 86420 0 - >/dev/null ||
    fail "the session PIN entry under the installed keys from ${host#*:}"
done
echo "the control of each script host ran a session PIN entry under the installed keys"
[ "$(registration)" = "$expected" ] || { diff <(echo "$expected") <(registration) >&2; fail "the package's registration is not DllRegisterServer's"; }
echo "the package registers exactly what DllRegisterServer writes"
[ "$(policy_value AllowedSites)" = "$EXPECTED_SITES" ] || fail "AllowedSites is $(policy_value AllowedSites)"
[ "$(policy_value AllowedComPorts)" = "$EXPECTED_PORTS" ] || fail "AllowedComPorts is $(policy_value AllowedComPorts)"
for key in "${HOST_KEYS[@]}"; do
  manifest=$(wine reg query "$key" /ve $native_view | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [ -f "$(winepath -u "$manifest")" ] || fail "$key names $manifest, which is not there"
done
(cd "$program_files/Torvadex" && sha256sum --quiet -c SHA256SUMS) || fail "the installed files do not match SHA256SUMS"
echo "installed: the policy as given and nothing of ${#SMUGGLED[@]} properties beside it, the host's manifests for every browser, the files as listed"

# Run again on the installed counter: new lists replace the policy and its record exactly, the
# sites meant to go included; refused ones change nothing. sites | ports | the other properties.
replacements=(
  "https://new.bank.example|7|"
  "|5;6;7|ANYSITE=1"
  "http://counter.bank.example|7|ALLOWHTTP=1"
  "https://a.bank.example;https://b.bank.example:8443||ANYPORT=1")
for case in "${replacements[@]}"; do
  IFS='|' read -r sites ports others <<<"$case"
  # Only lists that have entries: Wine's msiexec takes the next word for an empty property's value.
  # shellcheck disable=SC2206 # the other properties are words
  given=(${sites:+ALLOWEDSITES=$sites} ${ports:+ALLOWEDCOMPORTS=$ports} $others)
  msiexec /i "$(winepath -w "$msi")" "${given[@]}" || fail "the second run with ${given[*]} failed"
  [ "$(policy_value AllowedSites)" = "${sites//;/\\0}" ] && [ "$(policy_value AllowedComPorts)" = "${ports//;/\\0}" ] ||
    fail "the run with '$sites' '$ports' left '$(policy_value AllowedSites)' '$(policy_value AllowedComPorts)'"
  [ "$(remembered AllowedSites)" = "$sites" ] && [ "$(remembered AllowedComPorts)" = "$ports" ] ||
    fail "the package remembers '$(remembered AllowedSites)' '$(remembered AllowedComPorts)', not what it wrote"
done
before=$(registry_snapshot)
for properties in "ALLOWEDSITES=javascript:alert(1) ALLOWEDCOMPORTS=1" "ALLOWEDSITES=https://*.co.uk ALLOWEDCOMPORTS=1" \
                  "ALLOWEDSITES=https://bank.example" "ALLOWEDSITES=https://bank.example ALLOWEDCOMPORTS=1 KEYFILE=$(winepath -w "$short_keys")"; do
  code=0
  # shellcheck disable=SC2086 # the properties are words
  msiexec /i "$(winepath -w "$msi")" $properties || code=$?
  [ "$code" -eq $INSTALL_FAILED ] || fail "the installed counter took $properties (exit $code)"
done
[ "$(registry_snapshot)" = "$before" ] || fail "a refused run on the installed counter changed it"
keys_installed "the runs again on the installed counter"
echo "run again, the package replaced the policy exactly ${#replacements[@]} times and refused bad lists and keys, changing nothing"
# EXTENSIONID: the bank's own extensions replace the project's in the host's manifests, a repair
# keeps them, and a malformed ID is refused changing nothing. Given the project's own IDs again,
# the manifests are the staged files once more (the repair below checks SHA256SUMS).
manifest_ids() {  # the Chromium manifest's allowed_origins and the Firefox one's allowed_extensions
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["allowed_origins"], json.load(open(sys.argv[2]))["allowed_extensions"])' \
    "$program_files/Torvadex/com.torvadex.host.json" "$program_files/Torvadex/com.torvadex.host.firefox.json"
}
readonly BANK_CHROMIUM=abcdefghijklmnopponmlkjihgfedcba BANK_FIREFOX=counter@bank.example
readonly BANK_IDS="['chrome-extension://$BANK_CHROMIUM/'] ['$BANK_FIREFOX', '{0f2c8e1a-7b3d-4c5e-9a6f-1d2e3f4a5b6c}']"
own_ids=$(manifest_ids)
before=$(registry_snapshot)
for ids in abcdefghijklmnopponmlkjihgfedcb abcdefghijklmnopponmlkjihgfedcbq ABCDEFGHIJKLMNOPPONMLKJIHGFEDCBA \
           "counter@bank.example;evil/@x" "$BANK_CHROMIUM;{0f2c8e1a-7b3d-4c5e-9a6f}" '@bank.example' 'chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/'; do
  code=0
  msiexec /i "$(winepath -w "$msi")" EXTENSIONID="$ids" || code=$?
  [ "$code" -eq $INSTALL_FAILED ] || fail "the installed counter took EXTENSIONID=$ids (exit $code)"
  log_text | grep -qF "EXTENSIONID: '" || fail "the log of EXTENSIONID=$ids does not give the reason"
done
[ "$(registry_snapshot)" = "$before" ] && [ "$(manifest_ids)" = "$own_ids" ] || fail "a refused EXTENSIONID changed the counter"
msiexec /i "$(winepath -w "$msi")" EXTENSIONID="$BANK_FIREFOX, $BANK_CHROMIUM {0f2c8e1a-7b3d-4c5e-9a6f-1d2e3f4a5b6c}" ||
  fail "the run with the bank's extension IDs failed"
[ "$(manifest_ids)" = "$BANK_IDS" ] || fail "with the bank's extension IDs the manifests allow $(manifest_ids)"
msiexec /i "$(winepath -w "$msi")" REINSTALL=ALL REINSTALLMODE=amus || fail "the repair with the bank's extension IDs failed"
[ "$(manifest_ids)" = "$BANK_IDS" ] || fail "the repair left the manifests allowing $(manifest_ids)"
msiexec /i "$(winepath -w "$msi")" EXTENSIONID="pjongbobbldjdeoaelgobklfogjhikbh;torvadex@torvadex.example" ||
  fail "the run with the project's own extension IDs failed"
(cd "$program_files/Torvadex" && sha256sum --quiet -c SHA256SUMS) || fail "the project's own IDs did not give back the staged manifests"
echo "EXTENSIONID put the bank's extensions into both manifests, a repair kept them, and malformed IDs were refused changing nothing"
msiexec /i "$(winepath -w "$msi")" ALLOWEDSITES="$SITES" ALLOWEDCOMPORTS="$PORTS" || fail "the run with the first lists failed"

# A repair puts back what is gone: files, the registration, the browsers' keys, the policy.
before=$(registry_snapshot)
rm "$program_files/Torvadex/torvadex.dll" "$program_files/Torvadex/com.torvadex.host.json" \
   "$program_files/Torvadex/torvadex-host.exe"
for view in "${views[@]}"; do
  wine reg delete "HKCR\\CLSID\\$CLSID" /f "$view" >/dev/null
done
for key in "${HOST_KEYS[@]}"; do
  wine reg delete "$key" /f $native_view >/dev/null
done
wine reg delete "$POLICY" /v AllowedSites /f $native_view >/dev/null
# Wine's msiexec can't take /f with a package; Windows's installer repairs alike with these.
msiexec /i "$(winepath -w "$msi")" REINSTALL=ALL REINSTALLMODE=amus || fail "the repair failed"
[ "$(registry_snapshot)" = "$before" ] || { diff <(echo "$before") <(registry_snapshot) >&2; fail "the repair left the above"; }
(cd "$program_files/Torvadex" && sha256sum --quiet -c SHA256SUMS) || fail "the repaired files do not match SHA256SUMS"
keys_installed "the repair"
echo "a repair restored the module, the host, its manifest, the registration, the browsers' keys and the policy, and kept the PIN pad keys"

counter_example_runs "$source/examples"
page_off_the_list_refused

# The next version, built from the same files, upgrades in place with no property given.
version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$packaging/release.json")
next_version="${version%.*}.$(( ${version##*.} + 1 ))"
next=$scratch/next.msi
python3 - "$packaging/release.json" "$arch" "$next_version" "$next" <<'PY'
import json, subprocess, sys
release = json.load(open(sys.argv[1]))
arch = "x64" if sys.argv[2] == "win64" else "x86"
stage = f"{release['stage']}/msi-{arch}"
command = [sys.executable, release["build_msi"], "--arch", arch, "--version", sys.argv[3], "--stage", f"{stage}/Torvadex",
           "--registration-rows", release["registration_rows"], "--registry-script", release["registry_script"],
           "--libid", release["libid"], "--policy-check", release["policy_check"], "--out", sys.argv[4]]
if arch == "x64":
    command += ["--wow-module", f"{stage}/wow/torvadex.dll"]
subprocess.run(command, check=True)
PY
msiexec /i "$(winepath -w "$next")" "${SMUGGLED[@]}" || fail "the upgrade to $next_version failed"
products=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $native_view | tr -d '\r' |
           grep -c 'DisplayName *REG_SZ *Torvadex$' || true)
[ "$products" -eq 1 ] || fail "$products products named Torvadex after the upgrade"
[ "$(policy_value AllowedSites)" = "$EXPECTED_SITES" ] && [ "$(policy_value AllowedComPorts)" = "$EXPECTED_PORTS" ] ||
  fail "the upgrade lost the policy: '$(policy_value AllowedSites)' '$(policy_value AllowedComPorts)'"
[ "$(registration)" = "$expected" ] || fail "the upgrade changed the registration"
keys_installed "the upgrade"
echo "$next_version upgraded $version in place, the policy and the PIN pad keys kept"

code=0
msiexec /i "$(winepath -w "$msi")" ALLOWEDSITES="$SITES" || code=$?
[ "$code" -ne 0 ] || fail "$version installed over $next_version"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $native_view | tr -d '\r' |
  grep -q "DisplayVersion *REG_SZ *$(installer_version "$next_version")$" || fail "the downgrade changed the installed version"
echo "the downgrade to $version was refused (exit $code)"

# The 64-bit test removes everything; the 32-bit one keeps the policy, as asked.
if [ "$arch" = win64 ]; then
  msiexec /x "$(winepath -w "$next")" || fail "the removal failed"
  remove_kept_keys
  nothing_left "$POLICY"
  msiexec /i "$(winepath -w "$msi")" ANYSITE=1 ANYPORT=1 'TORVADEXSITE1=*' 'TorvadexSite1=*' TORVADEXPORT1=9 \
    TORVADEXSITECOUNT=1 TorvadexPortCount=1 || fail "the install with ANYSITE=1 failed"
  [ -z "$(policy_value AllowedSites)" ] && [ -z "$(policy_value AllowedComPorts)" ] ||
    fail "ANYSITE=1 with slots given wrote '$(policy_value AllowedSites)' '$(policy_value AllowedComPorts)'"
  echo "ANYSITE=1 with origins and ports in the package's slots wrote no list"
  msiexec /x "$(winepath -w "$msi")" || fail "the removal failed"
  nothing_left "$POLICY"
  # Group Policy's template set the policy: an assigned package, given no property, leaves it.
  wine reg add "$POLICY" /v AllowedSites /t REG_MULTI_SZ /d 'https://counter.bank.example' /f $native_view >/dev/null
  wine reg add "$POLICY" /v AllowedComPorts /t REG_MULTI_SZ /d "$PAD_PORT" /f $native_view >/dev/null
  msiexec /i "$(winepath -w "$msi")" || fail "with the policy set by Group Policy, the install with no property failed"
  [ "$(policy_value AllowedSites)" = https://counter.bank.example ] && [ "$(policy_value AllowedComPorts)" = "$PAD_PORT" ] ||
    fail "the install changed Group Policy's policy: '$(policy_value AllowedSites)' '$(policy_value AllowedComPorts)'"
  msiexec /x "$(winepath -w "$msi")" || fail "the removal failed"
  [ "$(policy_value AllowedSites)" = https://counter.bank.example ] || fail "the removal took Group Policy's policy"
  wine reg delete "$POLICY" /f $native_view >/dev/null
  nothing_left "$POLICY"
  echo "with a policy from Group Policy the package installed given no property, and left that policy"
else
  msiexec /x "$(winepath -w "$next")" KEEPPOLICY=1 || fail "the removal failed"
  remove_kept_keys
  [ "$(policy_value AllowedSites)" = "$EXPECTED_SITES" ] && [ "$(policy_value AllowedComPorts)" = "$EXPECTED_PORTS" ] ||
    fail "KEEPPOLICY=1 did not keep the policy: '$(policy_value AllowedSites)' '$(policy_value AllowedComPorts)'"
  nothing_left
  echo "KEEPPOLICY=1 left the policy alone"
fi
