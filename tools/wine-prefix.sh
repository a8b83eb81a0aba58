#!/usr/bin/env bash
# Creates the private Wine prefix of a win32 build tree: <build>/wine, with COM1..COM13
# mapped to the symlinks <build>/ports/COM<n> that the device simulator re-points at
# pseudo-terminals. COM10 to COM13 are ports past COM9, which a plain name can't reach.
# Wine reads the port table when its server starts, so the server is stopped after the change.
set -euo pipefail
build=$(cd "${1:?usage: wine-prefix.sh <win32 build dir>}" && pwd)
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ports=(1 2 3 4 5 6 7 8 9 10 11 12 13)
stamp="$WINEPREFIX/.torvadex-ports"
mkdir -p "$build/ports"
# The stamp names the folder and the ports, so a prefix made with other ones is mapped again.
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$build/ports ${ports[*]}" ]; then
  exit 0
fi
wineboot --init >/dev/null 2>&1
for n in "${ports[@]}"; do
  wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$build/ports/COM$n" /f >/dev/null 2>&1
done
wineserver -k || true
wineserver -w || true
echo "$build/ports ${ports[*]}" > "$stamp"
