# What the package tests share, sourced by each: a fresh prefix of its own (its devices use that
# prefix's ports, so a test shares nothing with the others), the counter example run against the
# simulated devices from each script host, a page off the list refused, and the check that nothing
# of the component is left.
#   deployment_init <scratch dir> <win64|win32> <torvadex-sim> <source dir> <32-bit script_host.exe>
#                   [<64-bit script_host.exe>]
readonly CLSID='{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}' LIBID='{3D8C5E10-F62B-47A1-8C94-0B5E2A7D61C3}'
readonly IID='{A41F0C72-8D35-4B9E-B6A0-13E7C95D2F48}' POLICY='HKLM\SOFTWARE\Policies\Torvadex'
readonly READER_PORT=1 PAD_PORT=2
readonly CARD="model cardreader swipe=1000 track2=4000123412341234=2512201 track3=994000123412341234=1234567890123"
readonly PAD="model pinpad key=1:1F2E3D4C5B6A7988"
readonly HOST_KEYS=('HKLM\SOFTWARE\Google\Chrome\NativeMessagingHosts\com.torvadex.host'
                    'HKLM\SOFTWARE\Microsoft\Edge\NativeMessagingHosts\com.torvadex.host'
                    'HKLM\SOFTWARE\Chromium\NativeMessagingHosts\com.torvadex.host'
                    'HKLM\SOFTWARE\Mozilla\NativeMessagingHosts\com.torvadex.host')
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

deployment_init() {
  scratch=$1 arch=$2 sim=$3 source=$4
  page_hosts=("wine:$5")
  rm -rf "$scratch"
  mkdir -p "$scratch"
  export WINEPREFIX=$scratch/wine WINEARCH=$arch
  "$source/tools/wine-prefix.sh" "$scratch" serve >/dev/null
  trap 'WINEPREFIX=$scratch/wine wineserver -k >/dev/null 2>&1 || true' EXIT
  # The registry views a component writes to, and the script hosts (loader:program) it serves.
  if [ "$arch" = win64 ]; then
    views=(/reg:32 /reg:64) native_view=/reg:64
    hosts=("wine:C:/windows/syswow64/cscript.exe" "/usr/lib/wine/wine64:C:/windows/system32/cscript.exe")
    page_hosts+=("/usr/lib/wine/wine64:$6")
  else
    views=(/reg:32) native_view=""
    hosts=("wine:C:/windows/system32/cscript.exe")
  fi
}

fail() { echo "FAILED: $*" >&2; exit 1; }

policy_value() {  # <value name>: its data as reg prints it, empty when missing
  wine reg query "$POLICY" /v "$1" $native_view 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# A snapshot of everything the component may write, for "nothing changed" checks.
registry_snapshot() {
  local view key
  for view in "${views[@]}"; do
    for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Torvadex.vadex' 'HKCR\Torvadex.vadex.1' "HKCR\\TypeLib\\$LIBID" \
               "HKCR\\Interface\\$IID" "$POLICY" 'HKLM\SOFTWARE\Torvadex' "${HOST_KEYS[@]}"; do
      echo "[$key $view]"
      wine reg query "$key" /s "$view" 2>/dev/null | tr -d '\r'
    done
  done
  find "$WINEPREFIX/drive_c" -ipath '*torvadex*' | sort
}

# The counter example, from every script host of the system, against the simulated devices.
counter_example_runs() {  # <folder holding counter.js>
  local host
  for host in "${hosts[@]}"; do
    echo "-- the JScript example from ${host#*:}"
    TORVADEX_WINE=${host%%:*} "$source/tests/examples/run_counter.sh" "$sim" "$scratch" $READER_PORT $PAD_PORT \
      "$CARD" "$PAD" 0 "$source/tests/e2e/check_pin_blocks.sh 1234 6A1C3E5B7D9F0248 012341234123" "$1" \
      "${host#*:}" //nologo counter.js $READER_PORT $PAD_PORT >/dev/null || fail "the counter example from ${host#*:}"
  done
}

# A browser-like host with a page whose origin is not on the list: every method refused (exit 20),
# in each bitness, and nothing sent (no device listens).
page_off_the_list_refused() {
  local host code
  for host in "${page_hosts[@]}"; do
    code=0
    (cd "$source/tests/e2e" && "${host%%:*}" "${host#*:}" --browser-page https://elsewhere.example \
      site_lock_page.js $READER_PORT </dev/null >/dev/null 2>&1) || code=$?
    [ "$code" -eq 20 ] || fail "a page off the list in ${host#*:} ended with $code, not 20 (refused)"
    echo "a page off the list is refused by ${host%%:*}'s control"
  done
}

nothing_left() {
  local view key status=0 folder
  for view in "${views[@]}"; do
    for key in "HKCR\\CLSID\\$CLSID" 'HKCR\Torvadex.vadex' 'HKCR\Torvadex.vadex.1' "HKCR\\TypeLib\\$LIBID" \
               "HKCR\\Interface\\$IID" 'HKLM\SOFTWARE\Torvadex' "${HOST_KEYS[@]}" "$@"; do
      if wine reg query "$key" "$view" >/dev/null 2>&1; then
        echo "left behind: $key ($view)" >&2
        status=1
      fi
    done
  done
  for folder in "Program Files/Torvadex" "Program Files (x86)/Torvadex"; do
    [ ! -e "$WINEPREFIX/drive_c/$folder" ] || { echo "left behind: C:/$folder" >&2; status=1; }
  done
  [ $status -eq 0 ] || fail "uninstalling left the above"
  echo "nothing of the component is left"
}
