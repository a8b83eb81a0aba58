#!/usr/bin/env bash
# Tries a page script without hardware: registers torvadex.dll in the win32 build's private Wine
# prefix, puts a simulated device on each COM port named, runs the script under the 32-bit script
# host, and then shows what each device saw. The script's exit code is the result; an error the
# script does not catch gives 1 and is shown with its line.
#   tools/page.sh <win32 build dir> <torvadex-sim> <script.js|script.vbs>
#                 [--device <port 1-9> <scenario file, or scenario text>]... [--] [script arguments...]
# The devices stay while the script runs and are ended when it ends.
set -euo pipefail
usage="usage: page.sh <win32 build> <torvadex-sim> <script.js|script.vbs> [--device <port> <scenario>]... [--] [arguments...]"
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
build=$(cd "$1" && pwd) sim=$2 script=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh" "$build"
. "$root/tools/simulated-devices.sh"

case "$script" in
  *.js|*.vbs) ;;
  *) echo "page.sh: the script must be a .js (JScript) or .vbs (VBScript) file: $script" >&2; exit 2 ;;
esac
[ -f "$script" ] || { echo "page.sh: no such script: $script" >&2; exit 2; }

ports=() scenarios=()
while [ $# -gt 0 ]; do
  case "$1" in
    --device)
      [ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
      [[ $2 =~ ^[1-9]$ ]] || { echo "page.sh: --device takes a COM port from 1 to 9, not '$2'" >&2; exit 2; }
      ports+=("$2") scenarios+=("$3")
      shift 3 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

windows_path() { local path; path=$(realpath "$1"); printf 'Z:%s' "${path//\//\\}"; }

run=$(mktemp -d "$build/page-run.XXXXXX")
cleanup() {
  devices_stop
  rm -rf "$run"
}
trap cleanup EXIT

start_device() {  # <port> <scenario>
  local scenario_option=(--scenario "$2")
  [ -f "$2" ] && scenario_option=(--scenario-file "$2")
  device_start "$run/COM$1.ready" "$run/COM$1.transcript" "$sim" --link "$build/ports/COM$1" \
    "${scenario_option[@]}" --decoded-transcript "$run/COM$1.decoded" || exit 2
}

wine C:/windows/syswow64/regsvr32.exe /s "$(windows_path "$build/module/torvadex.dll")" ||
  { echo "page.sh: torvadex.dll could not be registered in $WINEPREFIX" >&2; exit 2; }
for i in "${!ports[@]}"; do start_device "${ports[$i]}" "${scenarios[$i]}"; done

page_script=$(windows_path "$script")
set +e
(cd "$(dirname "$script")" &&
  TORVADEX_PAGE_SCRIPT=$page_script \
    wine C:/windows/syswow64/cscript.exe //nologo "$(windows_path "$root/tools/page_runner.js")" "$@" </dev/null) |
  tr -d '\r'
status=${PIPESTATUS[0]}
set -e

devices_stop
for port in "${ports[@]}"; do
  echo
  echo "== the simulated device on COM$port (ms, who, what) =="
  cat "$run/COM$port.decoded" 2>/dev/null || echo "(no transcript)"
done
exit "$status"
