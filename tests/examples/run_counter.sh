#!/usr/bin/env bash
# One run of a counter example: a simulated card reader/writer and a simulated PIN pad take two
# COM ports of a Wine prefix, the example runs, and its exit code, both devices' verdicts and,
# when given, a check of its output decide.
#
# usage: run_counter.sh [--linger <ms>] <torvadex-sim> <dir with wine/ and ports/> <reader port> <pad port>
#                       <reader scenario> <pad scenario> <exit code> <check command line, or ->
#                       <working dir> <windows program> [arguments...]
# --linger  how long the devices stay after their line went quiet (default 1000 ms); a device
#           that stays silent while the example waits needs more than the wait.
# TORVADEX_WINE names the Wine loader for the program (default wine, the 32-bit one).
set -uo pipefail
linger=1000
if [ "${1:-}" = --linger ]; then
  linger=$2
  shift 2
fi
[ $# -ge 10 ] || { echo "usage: $0 <sim> <dir> <reader port> <pad port> <reader scenario> <pad scenario> <exit> <check|-> <workdir> <program> [args...]" >&2; exit 2; }
sim=$1 dir=$2 reader_port=$3 pad_port=$4 reader_scenario=$5 pad_scenario=$6 expected_exit=$7 check=$8 workdir=$9
shift 9

readonly PROGRAM_LIMIT_S=120 DEVICE_LIMIT_S=90
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -n "${WINEPREFIX:-}" ] || . "$root/tools/wine-env.sh" "$dir"
. "$root/tools/simulated-devices.sh"
run=$(mktemp -d "$dir/counter-run.XXXXXX")
cleanup() {
  devices_stop
  rm -rf "$run"
}
trap cleanup EXIT

start_device() {  # <name> <port> <scenario>
  device_start "$run/$1.ready" "$run/$1.transcript" "$sim" --link "$dir/ports/COM$2" --scenario "$3" \
    --max-seconds "$DEVICE_LIMIT_S" --linger "$linger" || exit 1
}
start_device reader "$reader_port" "$reader_scenario"
start_device pad "$pad_port" "$pad_scenario"

(cd "$workdir" && timeout "$PROGRAM_LIMIT_S" "$root/cmake/wine-emulator.sh" "$@") | tr -d '\r' | tee "$run/output"
program_exit=${PIPESTATUS[0]}
devices_end "$program_exit" "$expected_exit" "$linger"

status=0
if [ "$program_exit" -ne "$expected_exit" ]; then
  echo "exit code $program_exit, expected $expected_exit" >&2
  status=1
fi
for device in reader pad; do
  if ! grep -qx 'result ok' "$run/$device.transcript"; then
    echo "the simulated $device's scenario did not hold:" >&2
    grep -E '^(result|reason)' "$run/$device.transcript" >&2
    status=1
  fi
done
if [ "$check" != - ]; then
  read -ra check_command <<<"$check"
  if ! "${check_command[@]}" <"$run/output"; then
    echo "the check of the program's output failed: $check" >&2
    status=1
  fi
fi
exit "$status"
