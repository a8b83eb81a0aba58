#!/usr/bin/env bash
# Runs a command while the device simulator plays a scenario on a port link, and ends the
# simulator afterwards; the command's exit code is the result.
#   with_simulated_port.sh <torvadex-sim> <link> <linger ms> <scenario> <command> [arguments...]
set -uo pipefail
[ $# -ge 5 ] || { echo "usage: with_simulated_port.sh <sim> <link> <linger ms> <scenario> <command...>" >&2; exit 2; }
sim=$1 link=$2 linger=$3 scenario=$4
shift 4
. "$(dirname "$0")/../../tools/simulated-devices.sh"

run=$(mktemp -d)
cleanup() {
  devices_stop
  rm -rf "$run"
}
trap cleanup EXIT

mkdir -p "$(dirname "$link")"
device_start "$run/ready" "$run/transcript" "$sim" --link "$link" --scenario "$scenario" --linger "$linger" \
  --max-seconds 60 || exit 1
"$@"
