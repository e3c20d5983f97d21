#!/usr/bin/env bash
# Decode time and peak memory of our JPEG 2000 decoder (pgjpx, which decodes
# through JPXStream and writes a PPM) beside opj_decompress (writing the same
# PPM) on one 2-megapixel image, lossless (5-3) and lossy (9-7, ratio 20),
# paired run by run with farm-bench. Usage: bench/jpx/compare-opj.sh [RUNS]
# after scripts/build.sh native pgjpx. Also checks that both agree (+-2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
work=${PG_BUILD_ROOT:-$root/build}/native/bench-data/jpx
mkdir -p "$work"
pgjpx=${PG_BUILD_ROOT:-$root/build}/native/bin/pgjpx
[ -f "$work/src.ppm" ] || /usr/bin/python3 "$root/bench/jpx/make-bench-images.py" "$work/src.ppm"
[ -f "$work/lossless.j2k" ] || opj_compress -i "$work/src.ppm" -o "$work/lossless.j2k" >/dev/null
[ -f "$work/lossy.j2k" ] || opj_compress -i "$work/src.ppm" -o "$work/lossy.j2k" -I -r 20 >/dev/null
for kind in lossless lossy; do
  echo "== $kind ($(stat -c %s "$work/$kind.j2k") bytes): A = pgjpx, B = opj_decompress"
  farm-bench -n "$runs" --vs "opj_decompress -i $work/$kind.j2k -o $work/$kind-opj.ppm" -- \
    "$pgjpx" "$work/$kind.j2k" "$work/$kind-pg.ppm" | grep -E "wall s|cpu s|peak MiB|A/B"
  /usr/bin/python3 - "$work/$kind-pg.ppm" "$work/$kind-opj.ppm" <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
n = 1632 * 1224 * 3
diff = max(abs(x - y) for x, y in zip(a[-n:], b[-n:]))
print("largest sample difference from opj_decompress:", diff)
sys.exit(diff > 2)
PY
done
