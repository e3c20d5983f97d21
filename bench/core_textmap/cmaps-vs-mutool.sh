#!/usr/bin/env bash
# The largest Adobe CMaps read by whole processes: a one-page document whose
# Type 0 font takes its encoding from the CMap (embedded as a CMap stream,
# so that mutool parses the text too; pgrender reads the named CMap from the
# cmap-resources folder), rendered at 72 dpi by pgrender and by mutool,
# timed in turn by tools/bench/pair_time.py (paired runs; quote the medians, the A/B
# ratios and the peak memory). The first document uses Identity-H and no
# CMap at all: the fixed cost of the rest, to subtract.
# Usage: bench/core_textmap/cmaps-vs-mutool.sh [build folder, default build/native]
#        (PG_CMAP_DATA_DIR: the cmap-resources folder, default /work/shared/data/cmap-resources)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
data=${PG_CMAP_DATA_DIR:-/work/shared/data/cmap-resources}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# name, collection folder prefix, codes shown
maps=(
  "Identity-H - 00010002"
  "UniCNS-UCS2-H Adobe-CNS1 4E004E01"
  "UniCNS-UTF32-H Adobe-CNS1 00004E0000004E01"
  "UniGB-UCS2-H Adobe-GB1 4E004E01"
  "GBK2K-H Adobe-GB1 B0A1B0A2"
  "UniJIS-UTF32-H Adobe-Japan1 00004E0000004E01"
  "90ms-RKSJ-H Adobe-Japan1 889F88A0"
)
for m in "${maps[@]}"; do
  read -r name coll codes <<<"$m"
  if [ "$name" = Identity-H ]; then
    src=Identity-H
  else
    src=$(ls -d "$data/$coll"-*/CMap/"$name" | head -1)
  fi
  pdf=$out/$name.pdf
  /usr/bin/python3 "$root/bench/core_textmap/make-cmap-pdf.py" "$src" "$codes" 1 "$pdf"
  echo "== $name"
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n 15 --timeout 300 --vs "mutool draw -q -r 72 -o $out/m.pnm $pdf" -- \
    "$build/bin/pgrender" -cmaps "$data" -r 72 "$pdf" "$out/p"
done
