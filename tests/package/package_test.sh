#!/usr/bin/env bash
# The release package as a deployer uses it: unpacked into a fresh Wine prefix (64-bit, with the
# 32-bit subsystem), checked against its SHA-256 list, installed through cmd with a site policy,
# the JScript example run from the 32-bit and from the 64-bit script host against the simulated
# devices, uninstalled with /policy, and then no registry entry of the component may remain.
# Before that, a copy with a broken module must fail to install, with a reason.
#   package_test.sh <package zip> <torvadex-sim> <source dir> <scratch dir>
set -euo pipefail
zip=$1 sim=$2 source=$3 scratch=$4
readonly CLSID='{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}' LIBID='{3D8C5E10-F62B-47A1-8C94-0B5E2A7D61C3}'
readonly IID='{A41F0C72-8D35-4B9E-B6A0-13E7C95D2F48}' POLICY='HKLM\SOFTWARE\Policies\Torvadex'
readonly READER_PORT=1 PAD_PORT=2

rm -rf "$scratch"
mkdir -p "$scratch"
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$source/tools/wine-prefix.sh" "$scratch"
wineserver -p >/dev/null 2>&1
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null

(cd "$scratch" && unzip -q "$zip")
package=$(echo "$scratch"/torvadex-*/)
(cd "$package" && sha256sum --quiet -c SHA256SUMS)
echo "checksums match"

in_package() { (cd "$package" && wine cmd.exe /c "$@" </dev/null | tr -d '\r'); }

# A module that can't be registered: install.cmd says so and fails.
broken="$scratch/broken"
cp -r "$package" "$broken"
printf 'not a module' >"$broken/x86/torvadex.dll"
if message=$(cd "$broken" && wine cmd.exe /c install.cmd </dev/null | tr -d '\r'); then
  echo "install.cmd succeeded with a broken module: $message" >&2
  exit 1
fi
grep -q 'Registering .* failed' <<<"$message" || { echo "install.cmd gave no reason: $message" >&2; exit 1; }
echo "a broken module: $message"
(cd "$broken" && wine cmd.exe /c uninstall.cmd </dev/null >/dev/null)
in_package install.cmd https://counter.bank.example "https://*.bank.example" /ports $READER_PORT $PAD_PORT
wine reg query "$POLICY" /v AllowedSites /reg:64 | tr -d '\r' | grep -q 'https://counter.bank.example\\0https://\*.bank.example' ||
  { echo "AllowedSites was not written" >&2; wine reg query "$POLICY" /reg:64 >&2; exit 1; }
wine reg query "$POLICY" /v AllowedComPorts /reg:64 | tr -d '\r' | grep -q "$READER_PORT\\\\0$PAD_PORT" ||
  { echo "AllowedComPorts was not written" >&2; exit 1; }

card="model cardreader swipe=1000 track2=4000123412341234=2512201 track3=994000123412341234=1234567890123"
pad="model pinpad key=1:1F2E3D4C5B6A7988"
check="$source/tests/e2e/check_pin_blocks.sh 1234 6A1C3E5B7D9F0248 012341234123"
for host in "wine C:/windows/syswow64/cscript.exe" "/usr/lib/wine/wine64 C:/windows/system32/cscript.exe"; do
  read -r loader cscript <<<"$host"
  echo "== the JScript example from $cscript =="
  TORVADEX_WINE=$loader "$source/tests/examples/run_counter.sh" "$sim" "$scratch" $READER_PORT $PAD_PORT \
    "$card" "$pad" 0 "$check" "$package/examples" "$cscript" //nologo counter.js $READER_PORT $PAD_PORT
done

in_package uninstall.cmd /policy
status=0
for view in /reg:32 /reg:64; do
  for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Torvadex.vadex' 'HKCR\Torvadex.vadex.1' "HKCR\\TypeLib\\$LIBID" \
             "HKCR\\Interface\\$IID" "$POLICY"; do
    if wine reg query "$key" $view >/dev/null 2>&1; then
      echo "left behind after uninstall.cmd: $key ($view)" >&2
      status=1
    fi
  done
done
for folder in "Program Files/Torvadex" "Program Files (x86)/Torvadex"; do
  [ ! -e "$WINEPREFIX/drive_c/$folder" ] || { echo "left behind: C:/$folder" >&2; status=1; }
done
[ $status -eq 0 ] && echo "nothing of the component is left"
exit $status
