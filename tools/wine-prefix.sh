#!/usr/bin/env bash
# The private Wine prefix of a Windows build tree: <tree>/wine, with COM1..COM16 mapped to the
# symlinks <tree>/ports/COM<n> that the device simulator re-points at pseudo-terminals. Ports
# past COM9 are ones a plain name can't reach; tests that run side by side take one each.
#   wine-prefix.sh <tree>         makes the prefix, unless it is there with these ports
#   wine-prefix.sh <tree> serve   and, unless one runs, starts a Wine server for it that stays a
#                                 minute after its last program (programs then start in
#                                 milliseconds instead of seconds), or until
#   wine-prefix.sh <tree> hold <desktop holder>
#                                 serves it, and has the holder (tests/support) open its desktop
#                                 and keep it open until
#   wine-prefix.sh <tree> stop    ends the prefix's server
# The suite's wine fixture holds for a ctest run, the emulator serves for each program it starts.
# A prefix is over a gigabyte, nearly all of it Wine's programs and libraries: every prefix of a
# bitness is a copy of one booted once, in $TORVADEX_WINE_PRISTINE/<bitness> (default
# build/wine-pristine), with those linked rather than copied.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:?usage: wine-prefix.sh <build tree> [serve|hold <desktop holder>|stop]}
action=${2:-}
. "$root/tools/wine-env.sh" "$tree"
readonly SERVER_LINGER_S=60
readonly SERVER_START_TICKS=20  # of 10 ms
readonly HOLDER_READY_WAIT_S=60
ports=(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16)
ports_dir="$(dirname "$WINEPREFIX")/ports"
stamp="$WINEPREFIX/.torvadex-ports"

if [ "$action" = stop ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

pristine=${TORVADEX_WINE_PRISTINE:-$root/build/wine-pristine}/${WINEARCH:-win64}
# Only files that nothing writes are shared: Wine rewrites a file that has other links in place
# (its registry among them), which would change every copy.
readonly SHARED_FILES='.*\.\(dll\|exe\|drv\|sys\|ocx\|cpl\|acm\|tlb\|vxd\|nls\|ax\|ds\)'

copy_pristine_prefix() {
  local lock
  mkdir -p "$(dirname "$pristine")"
  exec {lock}>"$pristine.lock"
  flock "$lock"
  if [ ! -f "$pristine/.torvadex-pristine" ]; then
    rm -rf "$pristine"
    WINEPREFIX=$pristine wineboot --init >/dev/null 2>&1
    WINEPREFIX=$pristine wineserver -w || true
    touch "$pristine/.torvadex-pristine"
  fi
  # Made aside and moved into place, so that a copy cut short is never taken for a prefix.
  rm -rf "$WINEPREFIX.part"
  cp -a --link "$pristine" "$WINEPREFIX.part"
  flock -u "$lock"
  rm "$WINEPREFIX.part/.torvadex-pristine"
  find "$WINEPREFIX.part" -type f ! -iregex "$SHARED_FILES" \
    -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
  mv "$WINEPREFIX.part" "$WINEPREFIX"
}

# Wine reads the port table when its server starts: the server that imports it is ended.
map_ports() {
  local table n
  table=$(mktemp --suffix=.reg)
  { echo REGEDIT4; echo; echo '[HKEY_LOCAL_MACHINE\Software\Wine\Ports]'
    for n in "${ports[@]}"; do echo "\"COM$n\"=\"$ports_dir/COM$n\""; done; } >"$table"
  wine regedit /s "$(winepath -w "$table")" >/dev/null 2>&1
  rm -f "$table"
  wineserver -k || true
  wineserver -w || true
}

# The stamp names the folder and the ports.
made() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$ports_dir ${ports[*]}" ]; }
if ! made; then
  mkdir -p "$ports_dir" "$(dirname "$WINEPREFIX")"
  # Whoever comes first makes it; the others wait for that and find it made.
  exec {lock}>"$WINEPREFIX.lock"
  flock "$lock"
  if ! made; then
    # One that is there, made with other ports, is only mapped again.
    if [ ! -e "$WINEPREFIX" ]; then
      echo "making the Wine prefix $WINEPREFIX" >&2
      copy_pristine_prefix
    fi
    map_ports
    echo "$ports_dir ${ports[*]}" >"$stamp"
  fi
  flock -u "$lock"
fi

# A server started as a daemon leads a session of its own, and the first pseudo-terminal it opens
# for a port becomes its controlling terminal: when that device ends, the hang-up signals the
# server, which then dumps its tables and at times dies doing so, cutting off the prefix's
# programs. Run in the foreground of a process group of its own, it stays in this session,
# where it can't take a terminal. It keeps the output it was started with: nothing a caller
# waits on. It ends at once when one runs.
start_server() {
  local server tick
  server=$(set -m; wineserver -f -p"$SERVER_LINGER_S" </dev/null >/dev/null 2>&1 & echo $!)
  # Still there after a while, it is the server and has taken the prefix's lock before a
  # program looks for one. (Orphaned, it may stay a zombie for a moment after it ended.)
  for ((tick = 0; tick < SERVER_START_TICKS; tick++)); do
    [ "$(awk '{ print $3 }' "/proc/$server/stat" 2>/dev/null)" = Z ] && return 1
    [ -e "/proc/$server" ] || return 1
    sleep 0.01
  done
}
if [[ $action == serve || $action == hold ]] && start_server; then
  # The first program starts the prefix's background services, which stay with the server and
  # keep whatever output they inherited: let them inherit nothing that a caller waits on.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
fi

# The first program that needs the desktop starts the desktop's process, which keeps the standard
# error it was given, and the desktop closes a second after its last other program: a test whose
# program started it would, for ctest, last until the desktop closed (ctest reads a test's output
# to its end), and in a busy run other programs keep it open for a minute. The holder starts it
# with nothing a caller waits on, and keeps it open until the server ends.
if [ "$action" = hold ]; then
  holder=${3:?usage: wine-prefix.sh <build tree> hold <desktop holder>}
  ready=$(mktemp)
  wine "$holder" </dev/null >"$ready" 2>/dev/null &
  for ((tick = 0; tick < HOLDER_READY_WAIT_S * 20; tick++)); do
    grep -q ready "$ready" && break
    kill -0 $! 2>/dev/null || break
    sleep 0.05
  done
  grep -q ready "$ready" || { rm -f "$ready"; echo "the desktop holder did not get ready" >&2; exit 1; }
  rm -f "$ready"
fi
