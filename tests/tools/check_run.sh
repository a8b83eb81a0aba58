#!/usr/bin/env bash
# Runs a command and checks its exit code and its output (standard output and error together):
# each pattern, an extended regular expression, must match at least one line. Line ends are
# taken without their CR, as Windows programs write them.
#   check_run.sh <exit code> [<pattern>...] -- <command> [arguments...]
set -uo pipefail
expected_exit=$1
shift
patterns=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do patterns+=("$1"); shift; done
[ $# -ge 2 ] || { echo "usage: check_run.sh <exit code> [<pattern>...] -- <command> [arguments...]" >&2; exit 2; }
shift

output=$("$@" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}")
actual_exit=$?
status=0
if [ "$actual_exit" -ne "$expected_exit" ]; then
  echo "exit code $actual_exit, expected $expected_exit" >&2
  status=1
fi
for pattern in "${patterns[@]}"; do
  grep -Eq -- "$pattern" <<<"$output" || { echo "no line matches: $pattern" >&2; status=1; }
done
printf '%s\n' "$output"
exit "$status"
