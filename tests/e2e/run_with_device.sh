#!/usr/bin/env bash
# One end-to-end run: the device simulator takes COM<port> of a tree's Wine prefix (<tree>/wine,
# its ports in <tree>/ports: a build tree, or the policy prefix's tree in it), a Windows program
# runs in that prefix, and then the program's exit code and every byte the device received are
# checked.
#
# usage: run_with_device.sh [--linger <ms>] [--check <command line>] [--decoys <names>]
#                           <torvadex-sim> <tree> <port> <scenario file, or scenario text>
#                           <exit code> <received hex bytes, or "none"> <working dir> <windows program> [arguments...]
#
# --linger   how long the device stays after the line went quiet (default 500 ms); a device
#            that says nothing while the control waits needs more than the wait.
# --check    a command, its words split at spaces, run once the device is done with the program's
#            output on its standard input; a non-zero exit fails the run.
# --decoys   file names, split at spaces, written with a known text into the working dir before
#            the program runs; each must hold exactly that text afterwards (a port name must never
#            reach a file of the current folder). They are removed at the end.
# TORVADEX_WINE names the Wine loader for the program (default wine, the 32-bit one).
# In the received bytes ".." stands for one byte that is not compared here and never shown: the
# master key frames carry the installed DEFAULT_MASTER_KEY, which the device checks itself. A run
# with such bytes shows only what matched and the device's verdict, no transcript.
set -uo pipefail

linger=500 check="" decoys=""
while [ $# -gt 0 ]; do
  case "$1" in
    --linger) linger=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    --decoys) decoys=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 8 ] || { echo "usage: $0 [--linger <ms>] [--check <command>] <sim> <tree> <port> <scenario> <exit> <received|none> <dir> <program> [args...]" >&2; exit 2; }
sim=$1 tree=$2 port=$3 scenario=$4 expected_exit=$5 expected_received=$6 workdir=$7
[ "$expected_received" = none ] && expected_received=""
shift 7

readonly PROGRAM_LIMIT_S=120  # the Windows program ends within this
readonly DEVICE_LIMIT_S=60    # the device's whole run, which the simulator bounds itself

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" "$tree"
. "$root/tools/simulated-devices.sh"
run=$(mktemp -d "$tree/e2e-run.XXXXXX")
read -ra decoy_names <<<"$decoys"
decoy_text() { printf 'a file named %s, not a port\n' "$1"; }
cleanup() {
  devices_stop  # a run still going ends
  rm -rf "$run"
  for name in "${decoy_names[@]}"; do rm -f -- "$workdir/$name"; done
}
trap cleanup EXIT

normalize() { tr -d ' \n' | tr 'a-f' 'A-F'; }

scenario_option=(--scenario "$scenario")
[ -f "$scenario" ] && scenario_option=(--scenario-file "$scenario")
device_start "$run/ready" "$run/transcript" "$sim" --link "$tree/ports/COM$port" "${scenario_option[@]}" \
  --max-seconds "$DEVICE_LIMIT_S" --linger "$linger" || exit 1

mkdir -p "$workdir"
for name in "${decoy_names[@]}"; do decoy_text "$name" >"$workdir/$name"; done
# Wine's script host opens its script for itself alone: of two runs of one script at once, the
# later finds it taken and ends with 0 having run nothing. Each run gives it a copy of its own.
program=("$@")
if [[ ${program[0],,} == *cscript.exe ]]; then
  for i in "${!program[@]}"; do
    [ "$i" -gt 0 ] && [[ ${program[i]} != //* ]] || continue
    script=${program[i]}  # named from the working folder, or as Z:<Unix path>
    [[ $script == [Zz]:* ]] && script=${script:2} || script=$workdir/$script
    cp "$script" "$run/" || exit 2
    program[i]="Z:$run/$(basename "$script")"
    break
  done
fi
(cd "$workdir" && timeout "$PROGRAM_LIMIT_S" "$root/cmake/wine-emulator.sh" "${program[@]}") | tee "$run/output"
program_exit=${PIPESTATUS[0]}
devices_end "$program_exit" "$expected_exit" "$linger"

status=0
if [ "$program_exit" -ne "$expected_exit" ]; then
  echo "exit code $program_exit, expected $expected_exit" >&2
  status=1
fi

received=$(sed -n 's/^received//p' "$run/transcript" 2>/dev/null | normalize)
expected=$(printf '%s' "$expected_received" | normalize)
hidden=0
[[ $expected == *..* ]] && hidden=1
# What may be shown of the received bytes: all of them, or with hidden bytes only those that
# equal the expected byte at their place.
shown=$received same=1
[ ${#received} -eq ${#expected} ] || same=0
if [ "$hidden" -eq 1 ]; then
  shown=""
  for ((i = 0; i < ${#received} || i < ${#expected}; i += 2)); do
    got=${received:i:2} want=${expected:i:2}
    if [ "$want" = ".." ] && [ -n "$got" ]; then
      shown+=".."
    elif [ -n "$got" ] && [ "$got" = "$want" ]; then
      shown+=$got
    else
      [ -n "$got" ] && shown+="??"
      same=0
    fi
  done
else
  [ "$received" = "$expected" ] || same=0
fi
spaced() { sed 's/../& /g; s/ $//'; }
if [ "$same" -ne 1 ]; then
  echo "the device received '$(spaced <<<"$shown")' ($(( ${#received} / 2 )) bytes), expected '$(spaced <<<"$expected")' ($(( ${#expected} / 2 )) bytes)" >&2
  status=1
fi
if ! grep -qx 'result ok' "$run/transcript" 2>/dev/null; then
  echo "the device's scenario did not hold:" >&2
  if [ "$hidden" -eq 1 ]; then
    grep -E '^(result|reason)' "$run/transcript" >&2 2>/dev/null
  else
    cat "$run/transcript" >&2 2>/dev/null
  fi
  status=1
fi
for name in "${decoy_names[@]}"; do
  if ! cmp -s "$workdir/$name" <(decoy_text "$name"); then
    echo "the file $name of the working folder changed" >&2
    status=1
  fi
done
if [ -n "$check" ]; then
  read -ra check_command <<<"$check"
  if ! "${check_command[@]}" <"$run/output"; then
    echo "the check of the program's output failed: $check" >&2
    status=1
  fi
fi
[ "$status" -eq 0 ] && echo "exit code $program_exit, device received '$(spaced <<<"$shown")'"
exit "$status"
