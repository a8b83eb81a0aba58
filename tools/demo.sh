#!/usr/bin/env bash
# The demo: registers torvadex.dll in the win32 build's private Wine prefix, puts a simulated
# card reader/writer on COM1 and a simulated PIN pad on COM2, runs the demo page script under
# the 32-bit script host, and shows what each device received. The script checks that each PIN
# entry delivers the PIN that the simulated cardholder types (given to both below). The PIN
# block the control delivers is then decrypted here with the simulator's test working key, to
# show that it holds the simulator's test PIN in ISO 9564 format 0.
#   tools/demo.sh <win32 build dir> <native build dir>
set -euo pipefail
build=$(cd "$1" && pwd) native=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$native/sim/torvadex-sim"
. "$root/tools/wine-env.sh" "$build"
. "$root/tools/simulated-devices.sh"
readonly TEST_WORKING_KEY=5B3E9A1C7D2F4860  # the simulator's test key, not a real one
readonly ACCOUNT_FIELD=0000987654321098     # of the demo's account number 43219876543210987
readonly READER_PORT=1 PAD_PORT=2
# What the simulated cardholder types: plain entry key by key (a slip cleared with ',', then
# pauses a person makes), and the PIN of the session-key entries. Test values, not real PINs.
readonly PLAIN_KEYS="97,2468[1200][CR]" PLAIN_PIN=2468
readonly PLAIN_KEYS_SECOND="[800]1357[ETX]" PLAIN_PIN_SECOND=1357
readonly SESSION_PIN=80516

run=$(mktemp -d "$build/demo-run.XXXXXX")
cleanup() {
  devices_stop
  rm -rf "$run"
}
trap cleanup EXIT

start_device() {  # <port> <name> <scenario>
  device_start "$run/$2.ready" "$run/$2.transcript" "$sim" --link "$build/ports/COM$1" --scenario "$3" \
    --decoded-transcript "$run/$2.decoded" --max-seconds 300 || exit 1
}

wine C:/windows/syswow64/regsvr32.exe /s "Z:$build/module/torvadex.dll" || { echo "demo FAILED: torvadex.dll could not be registered" >&2; exit 1; }
echo "torvadex.dll registered in $WINEPREFIX"
start_device $READER_PORT cardreader "model cardreader swipe=1500"
start_device $PAD_PORT pinpad \
  "model pinpad typing=1500 keygap=350 entry=$PLAIN_KEYS entry=$PLAIN_KEYS_SECOND pin=$SESSION_PIN"
echo "simulated card reader/writer on COM$READER_PORT, simulated PIN pad on COM$PAD_PORT"
echo

status=0
output=$(cd "$root/demo" && wine C:/windows/syswow64/cscript.exe //nologo demo.js $READER_PORT $PAD_PORT \
  $PLAIN_PIN $PLAIN_PIN_SECOND $SESSION_PIN | tr -d '\r') || status=$?
grep -v '^pinblock ' <<<"$output"

devices_stop
echo
echo "== what the simulated card reader/writer received =="
sed -n 's/^received //p' "$run/cardreader.transcript" | fold -w 96
echo
# Key fields by their length only: the master key frame names the installed DEFAULT_MASTER_KEY
# as the key the pad holds now.
echo "== the simulated PIN pad's decoded transcript (ms, who, what) =="
grep -Ev '^(result|reason) ' "$run/pinpad.decoded" | sed 's/^/  /'

# The verdict: every step of the script held, each device's run did, and the PIN block holds
# the cardholder's PIN in format 0.
problems=()
[ "$status" -eq 0 ] || problems+=("the script reported $status failed step(s)")
for device in cardreader pinpad; do
  grep -qx 'result ok' "$run/$device.transcript" || problems+=("the simulated $device's run did not hold")
done
block=$(sed -n 's/^pinblock //p' <<<"$output")
if [ -n "$block" ]; then
  clear=$(printf '%s' "$block" | xxd -r -p |
    openssl enc -d -des-ecb -K "$TEST_WORKING_KEY" -nopad -provider legacy -provider default | xxd -p -u)
  echo
  echo "== the PIN block, decrypted with the simulator's test working key =="
  pin_field=$(printf '%016X' $((0x$clear ^ 0x$ACCOUNT_FIELD)))
  length=$((0x${pin_field:1:1}))
  echo "clear block $clear, PIN field $pin_field: format ${pin_field:0:1}, the simulator's test PIN ${pin_field:2:$length}"
  [ "${pin_field:0:1}" = 0 ] && [ "${pin_field:2:$length}" = "$SESSION_PIN" ] ||
    problems+=("the PIN block does not hold the typed PIN in format 0")
else
  problems+=("no PIN block was delivered")
fi
echo
if [ ${#problems[@]} -eq 0 ]; then
  echo "demo passed: every method worked against the simulated devices, and the PIN block holds the typed PIN"
  exit 0
fi
printf 'demo FAILED: %s\n' "${problems[@]}"
exit 1
