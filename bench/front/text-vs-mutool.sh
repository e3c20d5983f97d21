#!/usr/bin/env bash
# Text-heavy pages (tests/data/text/bench-text.pdf: four A4 pages of 7 to 9
# point text in Times, Courier and embedded DejaVu Sans) at 150 and 300 dpi,
# written as RGB PPM by pgrender and as RGB PNM by mutool, timed in turn by
# tools/bench/pair_time.py (whole processes, paired runs, peak memory of each; quote the
# medians and the A/B ratios). pgrender is given the standard fonts of
# fonts-urw-base35, as a configured viewer has them; mutool has the same
# designs built in.
# Usage: bench/front/text-vs-mutool.sh [build folder, default build/native]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
urw=/usr/share/fonts/type1/urw-base35
fonts=(-font Times-Roman $urw/NimbusRoman-Regular.t1 -font Courier $urw/NimbusMonoPS-Regular.t1
       -font Helvetica $urw/NimbusSans-Regular.t1)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pdf=$root/tests/data/text/bench-text.pdf
for dpi in 150 300; do
  echo "== bench-text at $dpi dpi"
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n ${RUNS:-9} --timeout 300 --vs "mutool draw -q -r $dpi -c rgb -o $out/m%d.pnm $pdf" -- \
    "$build/bin/pgrender" "${fonts[@]}" -r $dpi "$pdf" "$out/p"
done
