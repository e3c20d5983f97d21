#!/usr/bin/env bash
# Decode time and peak memory of our JPEG 2000 decoder (pgjpx, which decodes
# through JPXStream and writes a PPM) beside opj_decompress (writing the same
# PPM) on one 2-megapixel image, lossless (5-3) and lossy (9-7, ratio 20),
# paired run by run with tools/bench/pair_time.py. Usage: bench/jpx/compare-opj.sh [RUNS]
# [--large] after scripts/build.sh native pgjpx. Also checks that both agree
# (+-2). --large uses a 4096 x 4096 RGB image instead (192 MiB of sample
# planes: the peak-memory figure for the 32-bit budget).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
W=1632 H=1224 sub=jpx limits=()
# A large run takes tens of seconds: no warm-up run, and time enough.
if [ "${2:-}" = --large ]; then W=4096 H=4096 sub=jpx-large limits=(--warmup 0 --timeout 3600); fi
work=${PG_BUILD_ROOT:-$root/build}/native/bench-data/$sub
mkdir -p "$work"
pgjpx=${PG_BUILD_ROOT:-$root/build}/native/bin/pgjpx
[ -f "$work/src.ppm" ] || /usr/bin/python3 "$root/bench/jpx/make-bench-images.py" "$work/src.ppm" $W $H
[ -f "$work/lossless.j2k" ] || opj_compress -i "$work/src.ppm" -o "$work/lossless.j2k" >/dev/null
[ -f "$work/lossy.j2k" ] || opj_compress -i "$work/src.ppm" -o "$work/lossy.j2k" -I -r 20 >/dev/null
for kind in lossless lossy; do
  echo "== $kind ($(stat -c %s "$work/$kind.j2k") bytes): A = pgjpx, B = opj_decompress"
  "$(dirname "$0")/../../tools/bench/pair_time.py" -n "$runs" ${limits[@]+"${limits[@]}"} --vs "opj_decompress -i $work/$kind.j2k -o $work/$kind-opj.ppm" -- \
    "$pgjpx" "$work/$kind.j2k" "$work/$kind-pg.ppm" | grep -E "wall s|cpu s|peak MiB|A/B"
  /usr/bin/python3 - "$work/$kind-pg.ppm" "$work/$kind-opj.ppm" $W $H <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
n = int(sys.argv[3]) * int(sys.argv[4]) * 3
diff = max(abs(x - y) for x, y in zip(a[-n:], b[-n:]))
print("largest sample difference from opj_decompress:", diff)
sys.exit(diff > 2)
PY
done
