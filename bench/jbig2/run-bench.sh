#!/bin/sh
# Decode time of the engine's JBIG2 decoder against jbig2dec on the same
# data, each as a whole process (tools/bench/pair_time.py pairs the two runs): pgjbig2
# (tools/jbig2) and jbig2dec both read the embedded segments and write a PBM.
# Pages: A4 at 300 dpi, a scan-like generic region and a text page (symbol
# dictionary and text region), written by jbig2_make_fixtures --bench.
# Usage: bench/jbig2/run-bench.sh [build/native]
set -e
build=${1:-build/native}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bin/jbig2_make_fixtures" --bench "$tmp"
for page in bench-generic bench-text; do
  echo "== $page ($(wc -c < "$tmp/$page.jb2") bytes): A = pgjbig2, B = jbig2dec"
  jbig2dec -q -e -t pbm -o "$tmp/$page.ref.pbm" "$tmp/$page.jb2"
  "$build/bin/pgjbig2" "$tmp/$page.jb2" "$tmp/$page.out.pbm"
  cmp "$tmp/$page.out.pbm" "$tmp/$page.ref.pbm" || { echo "outputs differ" >&2; exit 1; }
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n 10 --vs "jbig2dec -q -e -t pbm -o $tmp/$page.ref2.pbm $tmp/$page.jb2" \
    -- "$build/bin/pgjbig2" "$tmp/$page.jb2" "$tmp/$page.out.pbm"
done
