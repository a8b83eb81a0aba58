#!/usr/bin/env bash
# The support trace, switched on by its policy value in the win32 build's prefix, while a page
# script runs every method against simulated devices with the simulator's test secrets: the
# trace must hold a line for each call with its outcome, and no secret in any form (as text, as
# hexadecimal, in the pad's nibble characters).
#   trace_check.sh <win32 build dir> <torvadex-sim>
set -uo pipefail
build=$(cd "$1" && pwd) sim=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tools/wine-env.sh" "$build"
readonly READER=6 PAD=7 REFUSING=8 MISSING=9
readonly PLAIN_PIN=86420975 SESSION_PIN=97531864
readonly TRACK2=4000111122223333=2512101 TRACK3=994000111122223333=0000000000000

key='HKLM\SOFTWARE\Policies\Torvadex'
run=$(mktemp -d "$build/trace-run.XXXXXX")
cleanup() { wine reg delete "$key" /f /reg:64 >/dev/null 2>&1; rm -rf "$run"; }
trap cleanup EXIT
trace="$run/trace.txt"
trace_path=$(printf 'Z:%s' "${trace//\//\\}")
wine reg add "$key" /v TraceFile /t REG_SZ /d "$trace_path" /f /reg:64 >/dev/null || { echo "policy not written" >&2; exit 1; }

output=$("$root/tools/page.sh" "$build" "$sim" "$here/page_every_method.js" \
  --device $READER "model cardreader swipe=200 track2=$TRACK2 track3=$TRACK3" \
  --device $PAD "model pinpad typing=200 keygap=50 pin=$SESSION_PIN entry=$PLAIN_PIN[CR]" \
  --device $REFUSING "model pinpad answer1=refuse" $READER $PAD $REFUSING $MISSING 2>&1)
page_exit=$?
printf '%s\n' "$output"
status=0
fail() { echo "FAILED: $*" >&2; status=1; }
[ "$page_exit" -eq 0 ] || fail "page script exit code $page_exit"
[ -s "$trace" ] || { fail "no trace written"; exit 1; }
echo "== trace =="
cat "$trace"

stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z'
expect_line() {  # <count> <method> <port> <outcome>
  local found
  found=$(grep -Ec "^$stamp $2 COM$3 [0-9]+ $4$" "$trace")
  [ "$found" -eq "$1" ] || fail "$1 trace line(s) '$2 COM$3 ... $4' expected, $found found"
}
for method in SelBpPort ReadWebMsr WriteWebMsr SendComData; do expect_line 1 $method $READER 'ok [0-9]+ ms'; done
for method in ResetPinPad DownMKey Ansi98webGetDesKey; do expect_line 1 $method $PAD 'ok [0-9]+ ms'; done
expect_line 2 ReadwebPin $PAD 'ok [0-9]+ ms'
expect_line 1 ResetPinPad $REFUSING 'failed [0-9]+ ms: device failure'
expect_line 1 ResetPinPad $MISSING 'failed [0-9]+ ms: no port'
grep -Eq '^  [0-9]+ control load working key 2 under master 1 <16 key characters>$' "$trace" ||
  fail "the exchange is not in the trace"

pin_block=$(sed -n 's/^pinblock //p' <<<"$output" | tr -d '\r')
[ ${#pin_block} -eq 16 ] || fail "no PIN block delivered"
account=43219876543210987
secrets=("$PLAIN_PIN" "$SESSION_PIN" "$TRACK2" "$TRACK3" 6200998877665544=2612101 996200998877665544=1111111111111
         RAWTEXT4711 0123456789ABCDEF 3ED6D3FACA75FB65 "$account" "${account: -13:12}" "$pin_block")
hex_of() { printf '%s' "$1" | xxd -p | tr -d '\n'; }
nibbles_of_hex() { printf '%s' "$1" | tr '0-9A-Fa-f' '0-9:;<=>?:;<=>?'; }
for secret in "${secrets[@]}"; do
  forms=("$secret" "$(hex_of "$secret")" "$(nibbles_of_hex "$(hex_of "$secret")")")
  [[ $secret =~ ^[0-9A-Fa-f]+$ ]] && forms+=("$(nibbles_of_hex "$secret")")
  for form in "${forms[@]}"; do
    grep -qiF -- "$form" "$trace" && fail "a secret is in the trace (form of ${#secret} characters)"
  done
done
exit $status
