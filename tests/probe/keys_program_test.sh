#!/usr/bin/env bash
# torvadex-probe's key commands as an administrator runs them, on the system's store: natively
# the file that TORVADEX_KEYS_FILE names in a fresh root-owned folder (a build for tests reads
# it), under Wine HKLM\SOFTWARE\Torvadex\Keys of the prefix, which is removed at the end. The
# key files are imported from disk; nothing the probe prints may hold a byte of one.
# A build for tests says so in --version and names the public test keys that stand in for keys
# not installed; a release does neither.
#   keys_program_test.sh native|wine testkeys|release <probe command...>
set -uo pipefail
kind=$1 build=$2
shift 2
probe=("$@")
scratch=$(mktemp -d)
chmod 755 "$scratch"
fail() { echo "FAILED: $*" >&2; exit 1; }
cleanup() {
  [ "$kind" = wine ] && wine reg delete 'HKLM\SOFTWARE\Torvadex\Keys' /f /reg:64 >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ "$kind" = wine ]; then
  . "$(dirname "$0")/../../tools/wine-env.sh"
  path_of() { winepath -w "$1"; }
  wine reg delete 'HKLM\SOFTWARE\Torvadex\Keys' /f /reg:64 >/dev/null 2>&1
else
  export TORVADEX_KEYS_FILE=$scratch/etc/keys
  path_of() { printf '%s' "$1"; }
fi

# run <expected exit> <command arguments...>: the output (both streams, without CRs) in $output.
run() {
  local expected=$1 status
  shift
  output=$("${probe[@]}" "$@" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}")
  status=$?
  [ "$status" -eq "$expected" ] || fail "'$*' exited $status, not $expected:"$'\n'"$output"
  for piece in 2C7F1A93 7A3D19C4 5B8E2D71 E1F2D3C4 Q7KD93Z; do
    ! grep -qi "$piece" <<<"$output" || fail "'$*' printed a key's bytes:"$'\n'"$output"
  done
}
has() { grep -qE -- "$1" <<<"$output" || fail "no line matches '$1' in:"$'\n'"$output"; }

# The check values of these keys come from openssl enc -des-ecb, -des-ede and -des-ede3.
printf '# the counter keys\r\nDEFAULT_MASTER_KEY_HEX=2C7F1A93E54B08D6\r\nDEFAULT_MASTER_KEY_DOUBLE_HEX=7A3D19C4E2B5F60887E1C3A59D2B4F61\r\nSESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A69788\r\n' \
  >"$scratch/bank.txt"
printf 'DEFAULT_MASTER_KEY=Q7KD93Z\nSESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A697\n' >"$scratch/wrong.txt"

run 0 --version
if [ "$build" = testkeys ]; then
  has '^torvadex-probe [0-9.]+-testkeys$'
  has '^test keys: holds the public PIN pad keys'
  run 1 keys
  has '^  DEFAULT_MASTER_KEY +not installed: this build for tests uses the public test key, check value BB27D9$'
  has '^  SESSION_MASTER_KEY_TRIPLE +not installed: this build for tests uses the public test key, check value DE1065$'
else
  has '^torvadex-probe [0-9.]+$'
  run 1 keys
  has '^  SESSION_MASTER_KEY_TRIPLE +not installed$'
fi
echo "--version says what the build is, and with no keys installed keys says so"

run 0 keys import "$(path_of "$scratch/bank.txt")"
has '^  DEFAULT_MASTER_KEY +check value A9E940$'
has '^  DEFAULT_MASTER_KEY_DOUBLE +check value 1178E3$'
has '^  SESSION_MASTER_KEY_TRIPLE +check value 044B58$'
run 0 keys show
has '^  SESSION_MASTER_KEY_TRIPLE +check value 044B58$'
echo "keys import installs the file's keys, and keys show gives their check values"

run 1 keys import "$(path_of "$scratch/wrong.txt")"
has 'wrong.txt, line 1: DEFAULT_MASTER_KEY must be exactly 8 characters long'
has 'wrong.txt, line 2: SESSION_MASTER_KEY_TRIPLE_HEX must be exactly 48 hexadecimal digits'
has 'nothing was installed'
run 0 keys
has '^  DEFAULT_MASTER_KEY +check value A9E940$'
echo "a file with problems is refused by line and rule, and the installed keys stay"

if [ "$kind" = native ]; then
  [ "$(stat -c '%a %u' "$TORVADEX_KEYS_FILE")" = "640 0" ] || fail "the keys' file is $(stat -c '%a %u' "$TORVADEX_KEYS_FILE")"
  chmod 666 "$TORVADEX_KEYS_FILE"
  run 1 keys
  has 'The store could not be read in full: .*is not root.s alone'
  has '^  DEFAULT_MASTER_KEY +not installed'
  echo "the keys' file is root's, mode 0640, and refused once others can write it"
else
  wine reg query 'HKLM\SOFTWARE\Torvadex\Keys' /reg:64 | tr -d '\r' | grep -q 'DEFAULT_MASTER_KEY *REG_BINARY' ||
    fail "no REG_BINARY value in the 64-bit view"
  echo "the keys are REG_BINARY values in the 64-bit view"
fi
