#!/usr/bin/env bash
# Vector pages at 150 dpi, written as RGB PPM by pgrender and as RGB PNM by
# mutool, timed in turn by tools/bench/pair_time.py (whole processes, paired runs; quote
# the medians and the A/B ratios): the vector-heavy sample and twenty A4
# pages with next to nothing on them, whose time is the fixed cost of a
# page (page set-up, clearing, the paper composite, writing the file).
# bench_render's BM_FixedCostA4 gives the same fixed cost without the file
# writes, in process.
# Usage: bench/front/pages-vs-mutool.sh [build folder, default build/native]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for doc in sample blank-a4; do
  pdf=$root/tests/data/render/$doc.pdf
  echo "== $doc"
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n 9 --timeout 300 --vs "mutool draw -q -r 150 -c rgb -o $out/m%d.pnm $pdf" -- \
    "$build/bin/pgrender" -r 150 "$pdf" "$out/p"
done
