#!/usr/bin/env bash
# The project's one entry point. Installs what the machine lacks, builds both trees, and then
#   ./run.sh demo    registers the control in the private Wine prefix and runs the demo script
#                    against the simulated PIN pad and card reader
#   ./run.sh test    runs the whole test suite: the native tier, then the Windows tier under Wine
#   ./run.sh bench   runs the serial link benchmark (native)
#   ./run.sh setup   only installs and builds
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev openssl xxd
          nlohmann-json3-dev chromium python3
          g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 libwine-dev wine wine64 wine32:i386)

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
  cmake --preset win32 -DTORVADEX_SIM="$root/build/native/sim/torvadex-sim" >/dev/null
  tools/wine-prefix.sh build/win32
  cmake --build --preset win32
}

# One Wine server for the whole run (programs start in milliseconds instead of seconds); it is
# stopped on every way out.
start_wine_server() {
  export WINEPREFIX="$root/build/win32/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p >/dev/null 2>&1 || true  # one may already serve this prefix
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  # The first program starts the prefix's background services, which stay with the server and
  # keep whatever output they inherited: let them inherit nothing that ctest waits on.
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}

run_tests() {
  local status=0
  echo "== native tier (ASan + UBSan) =="
  ctest --preset native || status=1
  echo "== Windows tier (under Wine) =="
  start_wine_server
  ctest --preset win32 || status=1
  return $status
}

command=${1:-}
case "$command" in
  demo|test|bench|setup) ;;
  *) echo "usage: $0 demo|test|bench|setup" >&2; exit 2 ;;
esac

install_missing
build
case "$command" in
  demo) start_wine_server; tools/demo.sh build/win32 build/native ;;
  test) run_tests ;;
  bench)
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    build/bench/bench/serial_link_bench ;;
  setup) ;;
esac
