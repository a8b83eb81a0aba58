#!/usr/bin/env bash
# The project's one entry point. Installs what the machine lacks, builds both trees, and then
#   ./run.sh demo    registers the control in the private Wine prefix and runs the demo script
#                    against the simulated PIN pad and card reader
#   ./run.sh test    runs the whole test suite: the native tier, then the Windows tier under Wine
#   ./run.sh bench   runs the serial link benchmark (native)
#   ./run.sh package builds the release ZIP (both modules, install scripts, examples, reference)
#   ./run.sh setup   only installs and builds
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev openssl xxd
          g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 libwine-dev wine wine64 wine32:i386
          g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 unzip)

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
    -DTORVADEX_WIN64_MODULE="$root/build/win64/server/torvadex.dll" >/dev/null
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

run_tests() {
  local status=0
  echo "== native tier (ASan + UBSan) =="
  ctest --preset native || status=1
  echo "== Windows tier (under Wine) =="
  start_wine_server build/win32
  ctest --preset win32 || status=1
  echo "== 64-bit Windows tier (under Wine): the end-to-end tests against the 64-bit module =="
  start_wine_server build/win64
  ctest --preset win64 || status=1
  return $status
}

command=${1:-}
case "$command" in
  demo|test|bench|setup|package) ;;
  *) echo "usage: $0 demo|test|bench|setup|package" >&2; exit 2 ;;
esac

install_missing
build
case "$command" in
  demo) start_wine_server build/win32; tools/demo.sh build/win32 build/native ;;
  test) run_tests ;;
  bench)
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    build/bench/bench/serial_link_bench ;;
  setup) ;;
  package) ls build/win32/torvadex-*.zip ;;  # made by the win32 build from both trees
esac
