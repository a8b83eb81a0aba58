#!/usr/bin/env bash
# Runs a command while the device simulator plays a scenario on a port link, and ends the
# simulator afterwards; the command's exit code is the result.
#   with_simulated_port.sh <torvadex-sim> <link> <linger ms> <scenario> <command> [arguments...]
set -uo pipefail
[ $# -ge 5 ] || { echo "usage: with_simulated_port.sh <sim> <link> <linger ms> <scenario> <command...>" >&2; exit 2; }
sim=$1 link=$2 linger=$3 scenario=$4
shift 4
readonly READY_WAIT_S=30

run=$(mktemp -d)
sim_pid=""
cleanup() {
  rm -f "$run/ready"
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT

mkdir -p "$(dirname "$link")"
"$sim" --link "$link" --scenario "$scenario" --transcript "$run/transcript" --ready "$run/ready" \
  --linger "$linger" --max-seconds 60 &
sim_pid=$!
for _ in $(seq $((READY_WAIT_S * 10))); do
  [ -f "$run/ready" ] || [ -f "$run/transcript" ] && break
  sleep 0.1
done
[ -f "$run/ready" ] || { echo "the simulator did not get ready" >&2; cat "$run/transcript" >&2 2>/dev/null; exit 1; }
"$@"
