#!/usr/bin/env bash
# Checks the PIN blocks that a script printed as "pinblock <hex>" lines, in order, against the
# working keys that the pad was given: each is decrypted by OpenSSL, not by the project's own
# DES, and must be the ISO 9564 format 0 block of the PIN and the account field.
#   check_pin_blocks.sh <PIN> <working key hex> <account field> [<working key hex> <account field>]... < output
# A working key of 16 hex digits is single DES, 32 two-key and 48 three-key triple DES, each as
# the pad holds it after loading (a double-length key loaded as K1 K2 K1 is given as 48 digits).
set -uo pipefail

[ $# -ge 3 ] && [ $(($# % 2)) -eq 1 ] || { echo "usage: $0 <PIN> <working key> <account field> [...]" >&2; exit 2; }
pin=$1
shift

mapfile -t blocks < <(tr -d '\r' | sed -n 's/^pinblock //p')
if [ ${#blocks[@]} -ne $(($# / 2)) ]; then
  echo "${#blocks[@]} PIN blocks printed, $(($# / 2)) expected" >&2
  exit 1
fi

cipher_for() {
  case ${#1} in
    16) echo des-ecb ;;
    32) echo des-ede-ecb ;;
    48) echo des-ede3-ecb ;;
    *) return 1 ;;
  esac
}

# The clear PIN field: 0, the length, the digits, F to 16 characters.
pin_field=$(printf '0%X%s' ${#pin} "$pin")
while [ ${#pin_field} -lt 16 ]; do pin_field+=F; done

status=0
index=0
for block in "${blocks[@]}"; do
  key=$1 field=$2
  shift 2
  index=$((index + 1))
  if ! [[ $block =~ ^[0-9A-F]{16}$ ]]; then
    echo "PIN block $index '$block' is not 16 upper-case hexadecimal digits" >&2
    status=1
    continue
  fi
  cipher=$(cipher_for "$key") || { echo "working key $index has ${#key} digits" >&2; exit 2; }
  clear=$(printf "$(sed 's/../\\x&/g' <<<"$block")" |
    openssl enc -d -"$cipher" -K "$key" -nopad -provider legacy -provider default | od -An -tx1 | tr -d ' \n' |
    tr 'a-f' 'A-F')
  account_block="0000$field"
  # XOR in two halves keeps every value inside bash's signed 64-bit arithmetic.
  expected=$(printf '%08X%08X' $((0x${pin_field:0:8} ^ 0x${account_block:0:8})) $((0x${pin_field:8:8} ^ 0x${account_block:8:8})))
  if [ "$clear" != "$expected" ]; then
    echo "PIN block $index decrypts to '$clear', expected '$expected' (PIN $pin, account field $field)" >&2
    status=1
  else
    echo "PIN block $index: format 0, PIN $pin, account field $field"
  fi
done
exit $status
