#!/usr/bin/env bash
# Runs a command with PIN pad keys installed in a tree's Wine prefix (<tree>/wine) by the probe,
# as an administrator installs them, and removes them again however the command ends.
#
# usage: with_keys.sh <tree> <torvadex-probe.exe> <key file> -- <command> [args...]
set -uo pipefail
[ $# -ge 5 ] && [ "$4" = -- ] || { echo "usage: $0 <tree> <probe> <key file> -- <command> [args...]" >&2; exit 2; }
tree=$1 probe=$2 keys=$3
shift 4

. "$(dirname "$0")/../../tools/wine-env.sh" "$tree"
remove() { wine reg delete 'HKLM\SOFTWARE\Torvadex\Keys' /f /reg:64 >/dev/null 2>&1 || true; }
trap remove EXIT

remove
installed=$(wine "$probe" keys import "$(winepath -w "$keys")" 2>&1) || { echo "$installed" >&2; exit 1; }
"$@"
