#!/usr/bin/env bash
# One page of 65,000 link annotations in one object stream (made by
# make-annots-page.py), drawn at 36 dpi by pgrender (PPM) and mutool (PNM),
# timed in turn by tools/bench/pair_time.py (whole processes, paired runs;
# quote the medians and the A/B ratios). A third argument other than 0
# writes object streams of that many annotations instead of one.
# Usage: bench/front/annots-vs-mutool.sh [build folder, default build/native] [runs, default 5] [per stream]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
runs=${2:-5}
per=${3:-0}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ "$per" -gt 0 ]; then
  /usr/bin/python3 "$root/bench/front/make-annots-page.py" "$out/annots.pdf" 65000 "$per"
else
  /usr/bin/python3 "$root/bench/front/make-annots-page.py" "$out/annots.pdf" 65000
fi
"$root/tools/bench/pair_time.py" -n "$runs" --vs "mutool draw -q -r 36 -c rgb -o $out/m%d.pnm $out/annots.pdf" -- \
  "$build/bin/pgrender" -r 36 "$out/annots.pdf" "$out/p"
