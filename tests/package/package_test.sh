#!/usr/bin/env bash
# The release package as a deployer uses it, on 64-bit Windows (a 64-bit prefix with the 32-bit
# subsystem) and on 32-bit Windows (a 32-bit prefix), each fresh: unpacked, checked against its
# SHA-256 list, installed through cmd with a site policy, the JScript example run from each
# script host the system has against the simulated devices, uninstalled with /policy, and then
# no registry entry or file of the component may remain. On the 64-bit system a copy with a
# broken module must first fail to install, with a reason.
#   package_test.sh <package zip> <torvadex-sim> <source dir> <scratch dir>
set -euo pipefail
zip=$1 sim=$2 source=$3 scratch=$4
readonly CLSID='{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}' LIBID='{3D8C5E10-F62B-47A1-8C94-0B5E2A7D61C3}'
readonly IID='{A41F0C72-8D35-4B9E-B6A0-13E7C95D2F48}' POLICY='HKLM\SOFTWARE\Policies\Torvadex'
readonly READER_PORT=1 PAD_PORT=2
readonly CARD="model cardreader swipe=1000 track2=4000123412341234=2512201 track3=994000123412341234=1234567890123"
readonly PAD="model pinpad key=1:1F2E3D4C5B6A7988"
readonly CHECK="$source/tests/e2e/check_pin_blocks.sh 1234 6A1C3E5B7D9F0248 012341234123"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

prefixes=()
stop_servers() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
}
trap stop_servers EXIT

in_folder() {  # <folder> <cmd arguments...>
  local folder=$1
  shift
  (cd "$folder" && wine cmd.exe /c "$@" </dev/null | tr -d '\r')
}

# deploy <name> <WINEARCH> <loader:script host>...
deploy() {
  local dir=$scratch/$1 arch=$2
  echo "== $1 Windows ($arch prefix) =="
  shift 2
  mkdir -p "$dir"
  export WINEPREFIX=$dir/wine WINEARCH=$arch
  prefixes+=("$WINEPREFIX")
  "$source/tools/wine-prefix.sh" "$dir"
  wineserver -p >/dev/null 2>&1
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null

  (cd "$dir" && unzip -q "$zip")
  local package
  package=$(echo "$dir"/torvadex-*/)
  (cd "$package" && sha256sum --quiet -c SHA256SUMS)
  echo "checksums match"

  # The packaged host answers a page's first message; with no policy installed it refuses it.
  local answer
  answer=$(printf '\036\000\000\000{"origin":"https://bank.test"}' | wine "$package/browser/torvadex-host.exe" 2>/dev/null |
           tail -c +5)
  if [ "$answer" != '{"error":"origin not allowed","id":null}' ]; then
    echo "the packaged host answered: $answer" >&2
    exit 1
  fi
  echo "packaged host refuses a page without a policy"

  if [ "$arch" = win64 ]; then
    local broken=$dir/broken message
    cp -r "$package" "$broken"
    printf 'not a module' >"$broken/x86/torvadex.dll"
    if message=$(in_folder "$broken" install.cmd); then
      echo "install.cmd succeeded with a broken module: $message" >&2
      return 1
    fi
    grep -q 'Registering .* failed' <<<"$message" || { echo "install.cmd gave no reason: $message" >&2; return 1; }
    echo "a broken module: $message"
    in_folder "$broken" uninstall.cmd >/dev/null
  fi

  local view=/reg:64
  [ "$arch" = win64 ] || view=""
  in_folder "$package" install.cmd https://counter.bank.example "https://*.bank.example" /ports $READER_PORT $PAD_PORT
  wine reg query "$POLICY" /v AllowedSites $view | tr -d '\r' | grep -q 'https://counter.bank.example\\0https://\*.bank.example' ||
    { echo "AllowedSites was not written" >&2; wine reg query "$POLICY" $view >&2; return 1; }
  wine reg query "$POLICY" /v AllowedComPorts $view | tr -d '\r' | grep -q "$READER_PORT\\\\0$PAD_PORT" ||
    { echo "AllowedComPorts was not written" >&2; return 1; }

  local host loader cscript
  for host in "$@"; do
    loader=${host%%:*} cscript=${host#*:}
    echo "-- the JScript example from $cscript"
    TORVADEX_WINE=$loader "$source/tests/examples/run_counter.sh" "$sim" "$dir" $READER_PORT $PAD_PORT \
      "$CARD" "$PAD" 0 "$CHECK" "$package/examples" "$cscript" //nologo counter.js $READER_PORT $PAD_PORT
  done

  in_folder "$package" uninstall.cmd /policy
  local status=0 key
  for view in /reg:32 /reg:64; do
    [ "$arch" = win64 ] || [ "$view" = /reg:32 ] || continue
    for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Torvadex.vadex' 'HKCR\Torvadex.vadex.1' "HKCR\\TypeLib\\$LIBID" \
               "HKCR\\Interface\\$IID" "$POLICY"; do
      if wine reg query "$key" $view >/dev/null 2>&1; then
        echo "left behind after uninstall.cmd: $key ($view)" >&2
        status=1
      fi
    done
  done
  local folder
  for folder in "Program Files/Torvadex" "Program Files (x86)/Torvadex"; do
    [ ! -e "$WINEPREFIX/drive_c/$folder" ] || { echo "left behind: C:/$folder" >&2; status=1; }
  done
  [ $status -eq 0 ] && echo "nothing of the component is left"
  return $status
}

rm -rf "$scratch"
# Wine's default loader is the 32-bit one; the 64-bit script host needs the 64-bit loader.
deploy 64-bit win64 "wine:C:/windows/syswow64/cscript.exe" "/usr/lib/wine/wine64:C:/windows/system32/cscript.exe"
deploy 32-bit win32 "wine:C:/windows/system32/cscript.exe"
