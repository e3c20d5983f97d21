#!/usr/bin/env bash
# A page showing 40 times a 2 x 2 image whose soft mask is a 34,862 x 4,332
# one-bit image (made by make-big-smask.py), rendered at 36 and 150 dpi by
# pgrender (PPM) and mutool (PNM), timed in turn by tools/bench/pair_time.py
# (whole processes, paired runs; quote the medians and the A/B ratios).
# Usage: bench/front/smask-vs-mutool.sh [build folder, default build/native] [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
runs=${2:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$root/bench/front/make-big-smask.py" "$out/smask.pdf"
for dpi in 36 150; do
  echo "== $dpi dpi"
  "$root/tools/bench/pair_time.py" -n "$runs" --vs "mutool draw -q -r $dpi -c rgb -o $out/m%d.pnm $out/smask.pdf" -- \
    "$build/bin/pgrender" -r "$dpi" "$out/smask.pdf" "$out/p"
done
