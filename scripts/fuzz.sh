#!/usr/bin/env bash
# Runs one libFuzzer target for a while: scripts/fuzz.sh NAME [SECONDS].
# New inputs that raise coverage land in a scratch folder, not in the
# checked-in corpus; crashes are written to build/fuzz/crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: fuzz.sh NAME [SECONDS]}
secs=${2:-600}
broot=${PG_BUILD_ROOT:-$root/build}
"$root/scripts/build.sh" fuzz "fuzz_$name"
work="$broot/fuzz/work/$name"
crashes="$broot/fuzz/crashes/$name"
mkdir -p "$work" "$crashes"
cd "$crashes"
"$broot/fuzz/bin/fuzz_$name" -max_total_time="$secs" -print_final_stats=1 -rss_limit_mb=4096 -timeout=20 \
  "$work" "$root/fuzz/corpus/$name"
