#!/usr/bin/env bash
# Builds and runs the front-door tests under ThreadSanitizer: two documents
# rendered on two threads, each through its own PDFFile.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build.sh" tsan render_front
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${PG_BUILD_ROOT:-$root/build}/tsan/bin/render_front"
