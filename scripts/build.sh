#!/usr/bin/env bash
# Configures and builds one of the four builds of the tree:
#   native  g++, tests, tools, benchmarks
#   asan    g++ with address and undefined-behaviour sanitizers
#   win64   mingw-w64 x86_64; tests run under wine64
#   win32   mingw-w64 i686; the deliverables
#   tsan    g++ with the thread sanitizer (the programs in tests/tsan-targets.txt)
#   fuzz    clang with libFuzzer, address and undefined-behaviour sanitizers
# Extra arguments are target names. PG_BUILD_ROOT moves the build folders
# (default: build/), PG_JOBS limits parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: build.sh native|asan|win64|win32 [targets...]}
shift
dir="${PG_BUILD_ROOT:-$root/build}/$kind"
# Let ccache share results between checkouts in different folders (CI
# builds a fresh clone elsewhere on the same machine).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Debug information is line tables only (-g1): enough for backtraces,
# sanitizer reports and profiles, and it takes about a third off compiling
# the test programs.
rel=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
     -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
case $kind in
  native) args=("${rel[@]}") ;;
  asan)   args=(-DCMAKE_BUILD_TYPE=Debug -DPG_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1") ;;
  win64)  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake") ;;
  win32)  args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" -DPG_TESTS=OFF) ;;
  tsan)   args=("${rel[@]}" -DPG_TSAN=ON) ;;
  fuzz)   args=("${rel[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPG_SANITIZE=ON -DPG_LIBFUZZER=ON) ;;
  *) echo "build.sh: unknown build '$kind'" >&2; exit 2 ;;
esac
[ -n "${PG_CMAP_RESOURCES_DIR:-}" ] && args+=(-DPG_CMAP_RESOURCES_DIR="$PG_CMAP_RESOURCES_DIR")
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
jobs=()
[ -n "${PG_JOBS:-}" ] && jobs=(-j "$PG_JOBS")
cmake --build "$dir" "${jobs[@]}" "${targets[@]}" -- -k 0
