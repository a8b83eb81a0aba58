#!/usr/bin/env bash
# The project's one entry point. Installs what the machine lacks, builds both trees, and then
#   ./run.sh demo    registers the control in the private Wine prefix and runs the demo script
#                    against the simulated PIN pad and card reader
#   ./run.sh test    runs the whole test suite: the native tier, each fuzz target briefly, the
#                    Windows tier under Wine, then the end-to-end tests against the 64-bit module
#   ./run.sh bench [quick]
#                    runs the benchmarks and prints their table (see BENCHMARKS.md); "quick"
#                    only checks that they run
#   ./run.sh fuzz [seconds]
#                    runs every fuzz target long (default 1800 s or 10 million inputs each)
#   ./run.sh page SCRIPT [--device <port> <scenario>]... [--] [arguments...]
#                    runs a page script against simulated devices (see tools/page.sh)
#   ./run.sh package builds the release ZIP (both modules, install scripts, examples, reference)
#   ./run.sh setup   only installs and builds
set -euo pipefail
invoked_from=$PWD  # where a page script's relative paths start
cd "$(dirname "$0")"
root=$PWD

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev openssl xxd
          g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 libwine-dev wine wine64 wine32:i386
          clang libclang-rt-14-dev g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 unzip
          nlohmann-json3-dev chromium firefox-esr dpkg-dev python3)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {
  cmake --preset native >/dev/null
  cmake --build --preset native
  cmake --preset win64 -DTORVADEX_SIM="$root/build/native/sim/torvadex-sim" >/dev/null
  tools/wine-prefix.sh build/win64
  cmake --build --preset win64
  # The 32-bit tree packages both modules, so it comes last.
  cmake --preset win32 -DTORVADEX_SIM="$root/build/native/sim/torvadex-sim" \
    -DTORVADEX_WIN64_MODULE="$root/build/win64/module/torvadex.dll" >/dev/null
  tools/wine-prefix.sh build/win32
  cmake --build --preset win32
}

# One Wine server for the whole run of a build tree's prefix (programs start in milliseconds
# instead of seconds); every one started is stopped on every way out.
servers=()
stop_wine_servers() {
  for prefix in "${servers[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
}
trap stop_wine_servers EXIT
start_wine_server() {  # <build tree>
  export WINEPREFIX="$root/$1/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p >/dev/null 2>&1 || true  # one may already serve this prefix
  servers+=("$WINEPREFIX")
  # The first program starts the prefix's background services, which stay with the server and
  # keep whatever output they inherited: let them inherit nothing that ctest waits on.
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}

build_fuzz() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}

# Every target at once, six at a time and niced (others share the machine), each until its time
# or 10 million inputs; what they find beyond the seeds stays in build/fuzz/long.
run_fuzz_long() {
  local seconds=${1:-1800} out=build/fuzz/long
  mkdir -p "$out"
  local targets=(build/fuzz/fuzz/*_fuzz)
  printf '%s\n' "${targets[@]}" | xargs -P 6 -I{} sh -c '
    name=$(basename {}); mkdir -p '"$out"'/$name.corpus
    nice -n 10 {} -max_total_time='"$seconds"' -runs=10000000 -timeout=10 -print_final_stats=1 \
      -artifact_prefix='"$out"'/$name. '"$out"'/$name.corpus fuzz/corpus/$name >'"$out"'/$name.log 2>&1
    echo $? >'"$out"'/$name.status'
  local status=0
  printf '%-24s %14s %8s  %s\n' target executions seconds result
  for target in "${targets[@]}"; do
    local name log runs time code
    name=$(basename "$target"); log=$out/$name.log; code=$(cat "$out/$name.status")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    time=$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    [ "$code" = 0 ] || status=1
    printf '%-24s %14s %8s  %s\n' "$name" "${runs:-?}" "${time:-?}" "$([ "$code" = 0 ] && echo 'no finding' || echo "FINDING, see $log")"
  done
  return $status
}

# Each tier runs whatever the other did; the last lines say how each ended, so a failure far up
# in the native tier's output is not hidden behind the Windows tier's summary.
run_tests() {
  local native=passed fuzz=passed windows=passed win64=passed
  echo "== native tier (ASan + UBSan) =="
  ctest --preset native || native=FAILED
  { cmake --preset tsan >/dev/null && cmake --build --preset tsan && ctest --preset tsan; } || native=FAILED  # host and core under ThreadSanitizer
  echo "== fuzz tier (each target briefly from its seeds) =="
  if build_fuzz; then ctest --preset fuzz || fuzz=FAILED; else fuzz=FAILED; fi
  echo "== Windows tier (under Wine) =="
  # Now and then a test program crashes under Wine as it exits, after every test in it passed
  # (a few times in thousands of runs, not reproduced in 240 runs in a row): such a test gets
  # one more run, and a failure that repeats fails the tier.
  start_wine_server build/win32
  ctest --preset win32 --repeat until-pass:2 || windows=FAILED
  echo "== 64-bit Windows tier (under Wine): the end-to-end tests against the 64-bit module =="
  start_wine_server build/win64
  ctest --preset win64 --repeat until-pass:2 || win64=FAILED
  echo "native tier: $native"
  echo "fuzz tier: $fuzz"
  echo "Windows tier: $windows"
  echo "64-bit Windows tier: $win64"
  if [ $native = passed ] && [ $fuzz = passed ] && [ $windows = passed ] && [ $win64 = passed ]; then
    echo "all tiers passed"
    return 0
  fi
  local failed=()
  [ $native = passed ] || failed+=(native)
  [ $fuzz = passed ] || failed+=(fuzz)
  [ $windows = passed ] || failed+=(Windows)
  [ $win64 = passed ] || failed+=(64-bit Windows)
  echo "FAILED tier: ${failed[*]}"
  return 1
}

command=${1:-}
case "$command" in
  demo|test|bench|fuzz|setup|package) ;;
  page) [ $# -ge 2 ] || { echo "usage: $0 page SCRIPT [--device <port> <scenario>]... [--] [arguments...]" >&2; exit 2; } ;;
  *) echo "usage: $0 demo|test|bench [quick]|fuzz [seconds]|setup|package|page SCRIPT ..." >&2; exit 2 ;;
esac

install_missing
build
case "$command" in
  demo) start_wine_server build/win32; tools/demo.sh build/win32 build/native ;;
  test) run_tests ;;
  bench)
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    start_wine_server build/win32
    bench/run_bench.sh build/win32 build/bench "${2:-}" ;;
  fuzz) build_fuzz; run_fuzz_long "${2:-}" ;;
  page)
    shift
    start_wine_server build/win32
    (cd "$invoked_from" && "$root/tools/page.sh" "$root/build/win32" "$root/build/native/sim/torvadex-sim" "$@") ;;
  setup) ;;
  package) ls build/win32/torvadex-*.zip ;;  # made by the win32 build from both trees
esac
