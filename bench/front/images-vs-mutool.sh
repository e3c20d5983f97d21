#!/usr/bin/env bash
# The image-heavy and transparency pages at 150 dpi, written as RGB PPM by
# pgrender and as RGB PNM by mutool, timed in turn by tools/bench/pair_time.py (whole
# processes, paired runs; quote the medians and the A/B ratios).
# Usage: bench/front/images-vs-mutool.sh [build folder, default build/native]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for doc in bench-images bench-transparency; do
  pdf=$root/tests/data/images/$doc.pdf
  echo "== $doc"
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n 9 --timeout 300 --vs "mutool draw -q -r 150 -c rgb -o $out/m%d.pnm $pdf" -- \
    "$build/bin/pgrender" -r 150 "$pdf" "$out/p"
done
