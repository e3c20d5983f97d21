#!/usr/bin/env bash
# One 3000 x 3000 RGB image page (Flate, and the same picture as JPEG),
# written at benchmark time by make-ps-image-page.py, printed by pgps at
# each level code and converted by gs -sDEVICE=ps2write, paired as whole
# processes (tools/bench/pair_time.py: user+system seconds and peak
# resident memory, A/B ratios pair by pair; quote the medians); then the
# bytes of each output. bench_ps_images times the printing in-process.
# Usage: bench/front/ps-images-vs-ps2write.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$root/bench/front/make-ps-image-page.py" "$out/flate.pdf" "$out/dct.pdf"
for kind in flate dct; do
  pdf=$out/$kind.pdf
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile="$out/gs.ps" "$pdf"
  echo "== $kind image; gs ps2write output $(stat -c %s "$out/gs.ps") bytes"
  for level in 1 1sep 2 2sep 3 3sep; do
    "$build/bin/pgps" -level $level -paper page "$pdf" "$out/pg.ps" 2>/dev/null
    echo "-- pgps -level $level: $(stat -c %s "$out/pg.ps") bytes"
    /usr/bin/python3 "$root/tools/bench/pair_time.py" -n 5 --timeout 600 \
      --vs "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=$out/gs.ps $pdf" -- \
      "$build/bin/pgps" -level $level -paper page "$pdf" "$out/pg.ps"
  done
done
