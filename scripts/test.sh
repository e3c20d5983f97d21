#!/usr/bin/env bash
# Builds and runs every test in all builds: native, sanitizers and wine64;
# builds the 32-bit deliverables and checks them statically. Exits non-zero
# when anything fails. Names of builds to run may be given (default: all).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot=${PG_BUILD_ROOT:-$root/build}
jobs=${PG_JOBS:-$(nproc)}
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(native asan tsan win64 win32)
# Adobe's CMaps and character-collection files sit beside the repository
# (../shared/data) unless PG_CMAP_RESOURCES_DIR names them; without them the
# tests of the maps skip, which the summary says.
cmaps=${PG_CMAP_RESOURCES_DIR:-$(dirname "$root")/shared/data/cmap-resources}
if [ -d "$cmaps" ]; then
  export PG_CMAP_RESOURCES_DIR=$cmaps
  cmap_note="Adobe CMaps from $cmaps"
else
  cmap_note="WARNING: Adobe cmap-resources not found at $cmaps (set PG_CMAP_RESOURCES_DIR): the tests of the Adobe maps were skipped"
fi
status=0
summary=()
for kind in "${kinds[@]}"; do
  echo "=== $kind: build"
  targets=()
  filter=()
  if [ "$kind" = tsan ]; then
    # Only the multi-threaded tests run under the thread sanitizer.
    mapfile -t targets < <(grep -v '^\s*\(#\|$\)' "$root/tests/tsan-targets.txt")
    filter=(-R "^($(IFS='|'; echo "${targets[*]}"))\$")
  fi
  mkdir -p "$broot/$kind"
  if ! "$root/scripts/build.sh" "$kind" "${targets[@]}" 2>&1 | tee "$broot/$kind/build.log"; then
    summary+=("$kind: BUILD FAILED"); status=1; continue
  fi
  # Builds stay free of compiler warnings (ccache repeats a cached compile's
  # warnings, so a fresh build's log holds them all).
  pattern=':[0-9]+:[0-9]+: warning: |^cc1plus: warning: '
  warnings=$(grep -cE "$pattern" "$broot/$kind/build.log")
  if [ "$warnings" != 0 ]; then
    grep -E "$pattern" "$broot/$kind/build.log" | sort -u
    summary+=("$kind: $warnings COMPILER WARNINGS"); status=1
  fi
  if [ "$kind" = win32 ]; then
    echo "=== $kind: static checks"
    if "$root/scripts/check-deliverables.sh" "$broot/win32"; then
      summary+=("$kind: deliverables checked")
    else
      summary+=("$kind: DELIVERABLE CHECK FAILED"); status=1
    fi
    continue
  fi
  echo "=== $kind: tests"
  log="$broot/$kind/ctest.log"
  if [ "$kind" = asan ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The PostScript tests' jobs go through gs in the native run; here they
    # are made and checked without it.
    export PG_TESTS_WITHOUT_GHOSTSCRIPT=1
  fi
  if [ "$kind" = tsan ]; then
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  fi
  ctest --test-dir "$broot/$kind" -j "$jobs" "${filter[@]}" --output-on-failure 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed|No tests were found' "$log" | tail -n 1)
  summary+=("$kind: ${line:-no summary}")
  [ "$rc" = 0 ] || status=1
  if [ "$kind" = win64 ] && [ -d "$broot/win64/wineprefix" ]; then
    WINEPREFIX="$broot/win64/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
done
echo "=== summary"
printf '%s\n' "${summary[@]}" "$cmap_note"
exit $status
