#!/usr/bin/env bash
# One end-to-end run: the device simulator takes COM<port> of the win32 build's Wine prefix, a
# Windows program runs in that prefix, and then the program's exit code and every byte the
# device received are checked.
#
# usage: run_with_device.sh <torvadex-sim> <win32 build dir> <port> <scenario file> <exit code>
#                           <received hex bytes, or "none"> <working dir> <windows program> [arguments...]
set -uo pipefail

[ $# -ge 8 ] || { echo "usage: $0 <sim> <build> <port> <scenario file> <exit> <received|none> <dir> <program> [args...]" >&2; exit 2; }
sim=$1 build=$2 port=$3 scenario=$4 expected_exit=$5 expected_received=$6 workdir=$7
[ "$expected_received" = none ] && expected_received=""
shift 7

readonly READY_WAIT_S=30      # the simulator is up within this
readonly PROGRAM_LIMIT_S=120  # the Windows program ends within this
readonly DEVICE_LIMIT_S=60    # the device's whole run, which the simulator bounds itself

export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run=$(mktemp -d "$build/e2e-run.XXXXXX")
sim_pid=""
cleanup() {
  rm -f "$run/ready"  # ends a run still going
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT

normalize() { tr -d ' \n' | tr 'a-f' 'A-F'; }

"$sim" --link "$build/ports/COM$port" --scenario-file "$scenario" --transcript "$run/transcript" \
  --ready "$run/ready" --max-seconds "$DEVICE_LIMIT_S" &
sim_pid=$!
for _ in $(seq $((READY_WAIT_S * 10))); do
  [ -f "$run/ready" ] || [ -f "$run/transcript" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$run/ready" ] || { echo "the simulator did not get ready" >&2; cat "$run/transcript" 2>/dev/null >&2; exit 1; }

(cd "$workdir" && timeout "$PROGRAM_LIMIT_S" wine "$@")
program_exit=$?
# A program that failed may have left the device waiting for bytes that never come.
[ "$program_exit" -eq "$expected_exit" ] || rm -f "$run/ready"
wait "$sim_pid"
sim_pid=""

status=0
if [ "$program_exit" -ne "$expected_exit" ]; then
  echo "exit code $program_exit, expected $expected_exit" >&2
  status=1
fi
received=$(sed -n 's/^received//p' "$run/transcript" 2>/dev/null | normalize)
if [ "$received" != "$(printf '%s' "$expected_received" | normalize)" ]; then
  echo "the device received '$received', expected '$expected_received'" >&2
  status=1
fi
if ! grep -qx 'result ok' "$run/transcript" 2>/dev/null; then
  echo "the device's scenario did not hold:" >&2
  cat "$run/transcript" >&2 2>/dev/null
  status=1
fi
[ "$status" -eq 0 ] && echo "exit code $program_exit, device received '$received'"
exit "$status"
