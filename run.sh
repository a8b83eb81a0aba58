#!/usr/bin/env bash
# The project's one entry point. Installs what the machine lacks, builds the trees a command
# needs (CMakePresets.json), and then
#   ./run.sh demo    registers the control in the win32 tree's Wine prefix and runs the demo script
#                    against the simulated PIN pad and card reader (builds only the simulator and
#                    the 32-bit module)
#   ./run.sh test    runs the whole test suite, its tiers side by side: the native tier, each fuzz
#                    target briefly, the Windows tier under Wine, and the end-to-end tests against
#                    the 64-bit module in the win64 tree's own prefix
#   ./run.sh bench [quick]
#                    runs the benchmarks and prints their table (see BENCHMARKS.md); "quick"
#                    only checks that they run
#   ./run.sh fuzz [seconds]
#                    runs every fuzz target long (default 1800 s or 10 million inputs each)
#   ./run.sh page SCRIPT [--device <port> <scenario>]... [--] [arguments...]
#                    runs a page script against simulated devices (see tools/page.sh)
#   ./run.sh package builds the release packages, which hold no key, in the release trees: the
#                    ZIP, the MSI packages and the .deb (see README)
#   ./run.sh setup   only installs and builds the trees the suite uses
set -euo pipefail
invoked_from=$PWD  # where a page script's relative paths start
cd "$(dirname "$0")"
root=$PWD

# A bare shell has no locale, and Wine can't make a file name outside ASCII in the POSIX one:
# what is started here gets C.UTF-8, which every Debian system has, unless a UTF-8 one is set.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev openssl xxd
          g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 libwine-dev wine wine64 wine32:i386
          clang libclang-rt-14-dev g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 unzip
          nlohmann-json3-dev chromium firefox-esr dpkg-dev python3 wixl msitools libxml2-utils osslsigncode publicsuffix)

# apt's own lines, cut to a line per 50 downloads and per 25 packages set up.
install_progress() {
  awk '/newly installed/ { total = $3; print "  " total " packages to install"; fflush() }
       /^Get:/ { if (++got % 50 == 0) { print "  downloaded " got; fflush() } }
       /^Setting up / { if (++set % 25 == 0) { print "  set up " set " of " total; fflush() } }
       /^E: / { print; fflush() }
       END { if (set) print "  set up " set " of " total }'
}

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
  echo "  reading the package lists"
  $sudo apt-get update -qq
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" 2>&1 | install_progress
}

build() {  # <configure preset> [<build preset>, default the same]
  # A tree whose toolchain file has gone (renamed in the source) is configured anew.
  local toolchain fresh=()
  toolchain=$(sed -n 's/^include("\(.*\)")$/\1/p' "build/$1"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null || true)
  [ -z "$toolchain" ] || [ -f "$toolchain" ] || fresh=(--fresh)
  cmake --preset "$1" "${fresh[@]}" >/dev/null
  cmake --build --preset "${2:-$1}"
}

build_trees() {
  build native
  build win64
  build win32  # it packages both modules, so it comes last
}

# The release: no test keys, no tests, only what the packages hold (the suite checks them too).
build_release_trees() {
  build release-native
  build release-win64
  build release-win32  # it packages both modules, so it comes last
}

# A Wine server for the win32 tree's prefix while a command here runs (the suite's tiers serve
# their own, through their wine fixture).
serve_win32_prefix() {
  trap 'tools/wine-prefix.sh build/win32 stop' EXIT
  tools/wine-prefix.sh build/win32 serve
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

# Every tree is built first, then the tiers run side by side, each a ctest preset, none of which
# reruns a failed test. Each tier's output is shown whole once it ends, and
# the last lines say how each ended, so one tier's failure is not lost in another's output.
run_tests() {
  build_trees
  build_release_trees
  build fuzz
  build tsan
  local logs=build/logs
  mkdir -p "$logs"
  local -A tier_of=() result=()
  local tiers=(native tsan fuzz win32 win64)
  local -A title=([native]="native tier (ASan + UBSan)" [tsan]="ThreadSanitizer tier (the host's and the core's tests)" [fuzz]="fuzz tier (each target briefly from its seeds)"
                  [win32]="Windows tier (under Wine)"
                  [win64]="64-bit Windows tier (under Wine): the end-to-end tests against the 64-bit module")
  # The Windows tiers wait on devices and time-outs, the native ones compute: these run niced,
  # so that a busy fuzzer never makes a wait under Wine overrun its bound.
  local -A niceness=([native]=10 [tsan]=10 [fuzz]=15 [win32]=0 [win64]=0)
  local tier pid
  for tier in "${tiers[@]}"; do
    nice -n "${niceness[$tier]}" ctest --preset "$tier" >"$logs/$tier.log" 2>&1 &
    tier_of[$!]=$tier
  done
  echo "== running the tiers side by side: ${tiers[*]} (each shown when it ends; logs in $logs) =="
  while [ ${#tier_of[@]} -gt 0 ]; do
    local status=0
    wait -n -p pid "${!tier_of[@]}" || status=$?
    tier=${tier_of[$pid]}
    unset "tier_of[$pid]"
    result[$tier]=passed
    [ "$status" -eq 0 ] || result[$tier]=FAILED
    echo "== ${title[$tier]} =="
    cat "$logs/$tier.log"
  done
  local failed=()
  for tier in "${tiers[@]}"; do
    echo "${title[$tier]%% (*}: ${result[$tier]}"
    [ "${result[$tier]}" = passed ] || failed+=("$tier")
  done
  if [ ${#failed[@]} -eq 0 ]; then
    echo "all tiers passed"
    return 0
  fi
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
case "$command" in
  demo)
    build native native-sim
    build win32 win32-module
    serve_win32_prefix
    tools/demo.sh build/win32 build/native ;;
  test) run_tests ;;
  bench)
    build_trees
    build bench
    serve_win32_prefix
    bench/run_bench.sh build/win32 build/bench "${2:-}" ;;
  fuzz) build fuzz; run_fuzz_long "${2:-}" ;;
  page)
    shift
    build native native-sim
    build win32 win32-module
    serve_win32_prefix
    (cd "$invoked_from" && "$root/tools/page.sh" "$root/build/win32" "$root/build/native/sim/torvadex-sim" "$@") ;;
  setup) build_trees; build_release_trees ;;
  package) build_release_trees; ls build/release-win32/torvadex-*.zip build/release-win32/torvadex-*.msi build/release-native/packaging/deb/*.deb ;;
esac
