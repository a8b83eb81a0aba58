#!/usr/bin/env bash
# Runs a Windows program under Wine in the private prefix of a build tree: the one WINEPREFIX
# names (every test of a tree has it), else that of the tree the program belongs to, so that
# gtest discovery and hand runs agree. The prefix is made, and a server for it started, first
# if need be. TORVADEX_WINE names the loader (default wine; the 64-bit system tools need wine64).
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${WINEPREFIX:-}" ]; then
  tree=$(dirname "$WINEPREFIX")
else
  tree=$(cd "$(dirname "$1")" && pwd)
  while [ "$tree" != / ] && [ ! -f "$tree/CMakeCache.txt" ]; do tree=$(dirname "$tree"); done
fi
"$root/tools/wine-prefix.sh" "$tree" serve || exit
. "$root/tools/wine-env.sh" "$tree" || exit
exec "${TORVADEX_WINE:-wine}" "$@"
