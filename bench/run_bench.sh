#!/usr/bin/env bash
# The product-level benchmarks, each a ratio measured side by side in one run, and the endurance
# run; prints one table. Needs both builds and a running Wine server for the win32 build's
# prefix (./run.sh bench does all of it).
#   bench/run_bench.sh <win32 build dir> <bench build dir> [quick]
# The bench build (optimised, no sanitizers) gives the simulator and the native benchmark.
# "quick" runs every measure with small counts, to check that the benchmarks still work.
set -euo pipefail
build=$(cd "$1" && pwd) benchbuild=$(cd "$2" && pwd)
quick=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$benchbuild/sim/torvadex-sim"
. "$root/tools/wine-env.sh" "$build"
. "$root/tools/simulated-devices.sh"
readonly PAD_PORT=6 READER_PORT=7
readonly CSCRIPT=C:/windows/syswow64/cscript.exe REGSVR32=C:/windows/syswow64/regsvr32.exe
module="Z:$build/module/torvadex.dll"
product_bench="$build/bench/win32/product_bench.exe"
endurance_bench="$build/bench/win32/endurance_bench.exe"

# Counts: [quick] full
pick() { if [ -n "$quick" ]; then echo "$1"; else echo "$2"; fi; }
RESETS=$(pick 20 500) ROUNDS=$(pick 1 11) FIRST_OBJECTS=$(pick 1 21) CARD_READS=$(pick 20 300) PACED_READS=$(pick 3 40) PIN_BLOCKS=$(pick 3 20)
ACCESSES=$(pick 2000 100000) LOOKUPS=$(pick 2000 50000) CALLS=$(pick 10 5000) PUTS_GETS=$(pick 4000 500000)

run=$(mktemp -d "$build/bench-run.XXXXXX")
device_pid=""
stop_device() {
  rm -f "$run/ready"
  [ -n "$device_pid" ] && wait "$device_pid" 2>/dev/null || true
  device_pid=""
}
cleanup() {
  stop_device
  for pid in "${pids[@]:-}"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null || true; done
  wine "$REGSVR32" /u /s "$module" || true
  rm -rf "$run"
}
trap cleanup EXIT
pids=()

# start_device <port> <scenario> [ready file]: a simulated device that stays for the whole measure.
start_device() {
  local ready=${3:-$run/ready}
  device_start "$ready" "$ready.transcript" "$sim" --link "$build/ports/COM$1" --scenario "$2" \
    --linger 600000 --max-seconds 3600 >&2 || exit 1
  if [ -z "${3:-}" ]; then device_pid=$DEVICE_PID; else pids+=("$DEVICE_PID"); fi
}
value() { sed -n "s/^$1=//p" <<<"$2" | tr -d '\r'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rows=()
# row <measure> <ours> <floor> <ratio> <target, as an awk condition on r> <target text>
row() {
  local verdict="NO FIGURE"
  if [ "$5" = none ]; then verdict="-"; elif [ -n "$4" ]; then verdict=$(awk -v r="$4" "BEGIN { print ($5) ? \"met\" : \"MISSED\" }"); fi
  rows+=("$(printf '%-44s %12s %12s %8s  %-10s %s' "$1" "$2" "$3" "$4" "$6" "$verdict")")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

wine "$REGSVR32" /s "$module"
# The prefix's Wine server, whose CPU time counts with the program's: it does the comm calls' work.
server_dir="server-$(stat -c '%d %i' "$WINEPREFIX" | xargs printf '%x-%x')"
server_pid=0
for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
  [[ $(readlink "/proc/$pid/cwd") == */"$server_dir" ]] && server_pid=$pid
done
[ "$server_pid" != 0 ] || echo "the prefix's Wine server was not found: CPU figures leave it out" >&2

echo "method round trip: ResetPinPad from JScript against the bare Win32 exchange ($ROUNDS rounds of $RESETS)" >&2
start_device $PAD_PORT "model pinpad"
out=$(wine "$product_bench" reset COM$PAD_PORT "$RESETS" "$ROUNDS")
stop_device
m=$(value method_reset_us "$out") b=$(value bare_reset_us "$out")
row "ResetPinPad round trip, us (JScript / bare)" "$m" "$b" "$(ratio "$m" "$b")" "r <= 1.02" "<= 1.02"

# card_reads <scenario> <reads per round>: product_bench's card figures against that reader.
card_reads() {
  start_device $READER_PORT "$1"
  wine "$product_bench" card COM$READER_PORT "$2" "$ROUNDS" "$server_pid"
  stop_device
}

echo "card read from a reader that answers at once ($ROUNDS rounds of $CARD_READS)" >&2
out=$(card_reads "model cardreader swipe=0" "$CARD_READS")
m=$(value method_us "$out") b=$(value bare_us "$out")
row "instant card read, us (ReadWebMsr / set-once)" "$m" "$b" "$(ratio "$m" "$b")" "r <= 1.5" "<= 1.5"

echo "card read at line pace, 1 ms a byte ($ROUNDS rounds of $PACED_READS)" >&2
out=$(card_reads "model cardreader swipe=0 pace=1" "$PACED_READS")
m=$(value method_cpu_us "$out") b=$(value bare_cpu_us "$out")
row "paced card read, CPU us (ReadWebMsr / bare)" "$m" "$b" "$(ratio "$m" "$b")" "r <= 1.1" "<= 1.1"

echo "PIN block request at 9600 baud against the same exchange on the bare port ($ROUNDS rounds of $PIN_BLOCKS)" >&2
start_device $PAD_PORT "model pinpad key=7:1F2E3D4C5B6A7988 typing=0 baud=9600"
out=$(wine "$product_bench" pinblock COM$PAD_PORT "$PIN_BLOCKS" "$ROUNDS")
stop_device
m=$(value pinblock_method_us "$out") b=$(value pinblock_bare_us "$out")
row "PIN block at 9600 baud, us (method / set-once)" "$m" "$b" "$(ratio "$m" "$b")" "r <= 1.005" "<= 1.005"

echo "a page's first object against a Scripting.Dictionary's, a process each ($FIRST_OBJECTS pairs)" >&2
# A process start weighs on both alike but varies from one to the next: the ratio is the median
# of each pair's, made back to back.
ours_us=() dictionary_us=() pair_ratios=()
for _ in $(seq "$FIRST_OBJECTS"); do
  ours_us+=("$(value create_us "$(wine "$product_bench" create Torvadex.vadex)")")
  dictionary_us+=("$(value create_us "$(wine "$product_bench" create Scripting.Dictionary)")")
  pair_ratios+=("$(ratio "${ours_us[-1]}" "${dictionary_us[-1]}")")
done
m=$(printf '%s\n' "${ours_us[@]}" | median) b=$(printf '%s\n' "${dictionary_us[@]}" | median)
row "first object, us (control / Dictionary)" "$m" "$b" "$(printf '%s\n' "${pair_ratios[@]}" | median)" "r <= 2" "<= 2"

echo "property access from JScript and VBScript against Scripting.Dictionary's Item ($ROUNDS rounds of $ACCESSES)" >&2
out=$(cd "$root/bench/scripts" && wine "$CSCRIPT" //nologo properties.js "$ACCESSES" "$ROUNDS"
      wine "$CSCRIPT" //nologo properties.vbs "$ACCESSES" "$ROUNDS")
for language in jscript vbscript; do
  for measure in exact other text; do
    r=$(value ${language}_${measure}_ratio "$out")
    what="number, $measure case"
    [ $measure = text ] && what="text"
    row "$language put+get, $what (/ Item)" "-" "-" "$r" "r <= 0.6" "<= 0.6"
  done
done

echo "GetIDsOfNames against ITypeInfo::GetIDsOfNames ($ROUNDS rounds of $LOOKUPS)" >&2
out=$(wine "$product_bench" names "$LOOKUPS" "$ROUNDS")
for spelling in exact other; do
  m=$(value names_${spelling}_control_us "$out") b=$(value names_${spelling}_typeinfo_us "$out")
  row "GetIDsOfNames, $spelling case, us (/ ITypeInfo)" "$m" "$b" "$(ratio "$m" "$b")" none "(none)"
done

echo "a method waiting 5 s on a silent device" >&2
start_device $PAD_PORT "delay 20000"
out=$(wine "$product_bench" silent COM$PAD_PORT 5 "$server_pid")
stop_device
share() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.4f", c / 10 / w }'; }
m=$(share "$(value silent_cpu_ms "$out")" "$(value silent_wall_s "$out")")
b=$(share "$(value idle_cpu_ms "$out")" "$(value idle_wall_s "$out")")
# Wine itself costs a sleeping program about a tenth of a percent: the target is on what the
# wait adds to that.
row "silent 5 s wait, % of a core (- Sleep 5 s)" "$m" "$b" "$(awk -v m="$m" -v b="$b" 'BEGIN { printf "%.4f", m - b }')" \
  "r < 0.1" "< 0.1 %"

echo "native link round trip (termios, no root needed)" >&2
out=$("$benchbuild/bench/serial_link_bench")
m=$(sed -n 's/^  SerialLink *\([0-9.]*\) us/\1/p' <<<"$out") b=$(sed -n 's/^  bare system calls *\([0-9.]*\) us/\1/p' <<<"$out")
row "native link round trip, us (SerialLink / bare)" "$m" "$b" "$(ratio "$m" "$b")" "r <= 1.1" "<= 1.1"

echo "browser bridge: ResetPinPad through the host's connection against a bare relay (native)" >&2
out=$("$benchbuild/bench/host_call_bench")
m=$(sed -n 's/^  through the host *\([0-9.]*\) us/\1/p' <<<"$out") b=$(sed -n 's/^  bare relay *\([0-9.]*\) us/\1/p' <<<"$out")
row "bridge ResetPinPad, us (host / bare relay)" "$m" "$b" "$(ratio "$m" "$b")" none "(none)"

echo "endurance: every method $CALLS times, $PUTS_GETS property puts and gets" >&2
start_device $READER_PORT "model cardreader swipe=0" "$run/reader.ready"
start_device $PAD_PORT "model pinpad key=7:1F2E3D4C5B6A7988 typing=0" "$run/pad.ready"
endurance=$(wine "$endurance_bench" COM$READER_PORT COM$PAD_PORT "$CALLS" "$PUTS_GETS" | tr -d '\r')
rm -f "$run/reader.ready" "$run/pad.ready"

printf '%-44s %12s %12s %8s  %-10s %s\n' measure ours floor ratio target verdict
printf '%s\n' "${rows[@]}"
echo "(each figure the median of $ROUNDS rounds, ours and the floor alternating in one process; the"
echo " first object's a process each, the ratio the median of $FIRST_OBJECTS pairs; the native rows 7 rounds)"
echo
echo "endurance:"
sed 's/^/  /' <<<"$endurance"
