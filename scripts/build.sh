#!/usr/bin/env bash
# Configures and builds one of the four builds of the tree:
#   native  g++, tests, tools, benchmarks
#   asan    g++ with address and undefined-behaviour sanitizers
#   win64   mingw-w64 x86_64; tests run under wine64
#   win32   mingw-w64 i686; the deliverables
# Extra arguments go to the build tool (for example a target name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: build.sh native|asan|win64|win32 [targets...]}
shift
dir="$root/build/$kind"
case $kind in
  native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)   args=(-DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1") ;;
  win64)  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake") ;;
  win32)  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" -DPG_TESTS=OFF) ;;
  *) echo "build.sh: unknown build '$kind'" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$dir" "${targets[@]}" -- -k 0
