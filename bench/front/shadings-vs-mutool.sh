#!/usr/bin/env bash
# One page per shading type (tests/data/shading/bench-*.pdf, made by
# make_bench_shadings.py) at 150 and 600 dpi, written as RGB PPM by
# pgrender and as RGB PNM by mutool, timed in turn by tools/bench/pair_time.py (whole
# processes, paired runs; quote the medians and the A/B ratios).
# Usage: bench/front/shadings-vs-mutool.sh [build folder, default build/native] [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
runs=${2:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kind in function axial radial triangles lattice coons tensor large-mesh triangles-50k; do
  pdf=$root/tests/data/shading/bench-$kind.pdf
  for dpi in 150 600; do
    echo "== $kind at $dpi dpi"
    "$(dirname "$0")/../../tools/bench/pair_time.py" -n "$runs" --timeout 600 --vs "mutool draw -q -r $dpi -c rgb -o $out/m%d.pnm $pdf" -- \
      "$build/bin/pgrender" -r "$dpi" "$pdf" "$out/p"
  done
done
