#!/usr/bin/env bash
# Runs a command with the site lock's policy written into a hive of a tree's Wine prefix
# (<tree>/wine), and removes the policy again however the command ends.
#
# usage: with_policy.sh <tree> HKLM|HKCU <sites|-> <ports|-> [--ports-as-text] -- <command> [args...]
#   sites            origins separated by spaces, written as AllowedSites (REG_MULTI_SZ); "-" none
#   ports            port numbers separated by spaces, written as AllowedComPorts, one string per
#                    number (REG_MULTI_SZ), or with --ports-as-text as one REG_SZ list; "-" none
# The key is made even with neither value, which must restrict nothing.
set -uo pipefail
[ $# -ge 6 ] || { echo "usage: $0 <tree> HKLM|HKCU <sites|-> <ports|-> [--ports-as-text] -- <command> [args...]" >&2; exit 2; }
tree=$1 hive=$2 sites=$3 ports=$4
shift 4
ports_type=REG_MULTI_SZ ports_separator='\0'
if [ "$1" = --ports-as-text ]; then
  ports_type=REG_SZ ports_separator=', '
  shift
fi
[ "$1" = -- ] || { echo "$0: expected -- before the command" >&2; exit 2; }
shift

. "$(dirname "$0")/../../tools/wine-env.sh" "$tree"
key="$hive\\SOFTWARE\\Policies\\Torvadex"
# The 64-bit view, where the control reads it whatever its own.
reg() { wine reg "$@" /reg:64 >/dev/null; }
remove() { wine reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true; }
trap remove EXIT

joined() {  # <separator> <words>
  local separator=$1 out="" word
  shift
  for word in $1; do out+="${out:+$separator}$word"; done
  printf '%s' "$out"
}

remove
# A value written makes the key too.
if [ "$sites" = - ] && [ "$ports" = - ]; then
  reg add "$key" /f || exit 1
fi
if [ "$sites" != - ]; then
  reg add "$key" /v AllowedSites /t REG_MULTI_SZ /d "$(joined '\0' "$sites")" /f || exit 1
fi
if [ "$ports" != - ]; then
  reg add "$key" /v AllowedComPorts /t "$ports_type" /d "$(joined "$ports_separator" "$ports")" /f || exit 1
fi
"$@"
