#!/usr/bin/env bash
# Builds the settings tests with ThreadSanitizer in a build folder of their
# own and runs the multi-threaded stress test (and the rest of the program).
# Usage: tests/settings/run-tsan.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-${PG_BUILD_ROOT:-$root/build}/tsan}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -g" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
fi
cmake --build "$dir" --target settings_tests ${PG_JOBS:+-j "$PG_JOBS"}
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$dir/bin/settings_tests"
