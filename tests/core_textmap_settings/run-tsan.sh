#!/usr/bin/env bash
# Builds and runs the settings tests under ThreadSanitizer (the tsan build
# of scripts/test.sh, which runs every program in tests/tsan-targets.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build.sh" tsan settings_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${PG_BUILD_ROOT:-$root/build}/tsan/bin/settings_tests"
