#!/usr/bin/env bash
# Twenty pages whose resources sit in 50 object streams (made by
# make-objstm-pages.py), rendered at 150 dpi by pgrender (PPM) and mutool
# (PNM), timed in turn by tools/bench/pair_time.py (whole processes, paired
# runs; quote the medians and the A/B ratios).
# Usage: bench/front/objstm-vs-mutool.sh [build folder, default build/native] [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
runs=${2:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$root/bench/front/make-objstm-pages.py" "$out/objstm.pdf" 20 50
"$root/tools/bench/pair_time.py" -n "$runs" --vs "mutool draw -q -r 150 -c rgb -o $out/m%d.pnm $out/objstm.pdf" -- \
  "$build/bin/pgrender" -r 150 "$out/objstm.pdf" "$out/p"
