#!/usr/bin/env bash
# PostScript output beside Ghostscript's own PDF-to-PostScript conversion:
# each document printed whole by pgps (level 2, its own paper) and converted
# by gs -sDEVICE=ps2write, paired by tools/bench/pair_time.py (whole processes, A/B ratio
# pair by pair; quote the medians); then bytes a page of each output.
# Documents: the arguments, or a sample of the real-document corpus (its
# cache, see tools/corpus/README.md), or the repository's sample pages.
# Usage: bench/front/ps-vs-ps2write.sh [build folder] [file.pdf...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
shift || true
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
docs=("$@")
cache=${PG_CORPUS_CACHE:-/work/corpus-cache}/pdf
if [ ${#docs[@]} -eq 0 ] && [ -d "$cache" ]; then
  for n in r-doc-pdf__usr_share_R_doc_manual_R-lang.pdf octave-doc__usr_share_doc_octave_octave.pdf \
           asymptote-doc__usr_share_doc_asymptote_CAD.pdf texlive-metapost-doc__usr_share_doc_texlive-doc_metapost_base_mpintro.pdf \
           texlive-pictures-doc__usr_share_doc_texlive-doc_latex_tikz-qtree_tikz-qtree.pdf; do
    [ -f "$cache/$n" ] && docs+=("$cache/$n")
  done
fi
[ ${#docs[@]} -eq 0 ] && docs=("$root/tests/data/render/sample.pdf" "$root/tests/data/render/tikzscale-test.pdf")
for pdf in "${docs[@]}"; do
  pages=$(gs -q -dNODISPLAY -dNOSAFER -c "($pdf) (r) file runpdfbegin pdfpagecount = quit" 2>/dev/null || echo 1)
  echo "== $(basename "$pdf") ($pages pages)"
  /usr/bin/python3 "$root/tools/bench/pair_time.py" -n 5 --timeout 600 \
    --vs "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=$out/gs.ps $pdf" -- \
    "$build/bin/pgps" -paper page "$pdf" "$out/pg.ps"
  ours=$(stat -c %s "$out/pg.ps"); theirs=$(stat -c %s "$out/gs.ps")
  echo "bytes a page: pgps $((ours / pages)), ps2write $((theirs / pages))"
done
# A page with transparency: the pre-scan finds it and the raster device draws
# it at 300 dpi (its time and peak memory are the fallback's).
pdf=$root/tests/data/images/group_isolated.pdf
echo "== transparent page: $(basename "$pdf")"
/usr/bin/python3 "$root/tools/bench/pair_time.py" -n 5 --timeout 600 \
  --vs "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=$out/gs.ps $pdf" -- \
  "$build/bin/pgps" -paper page "$pdf" "$out/pg.ps"
echo "bytes a page: pgps $(stat -c %s "$out/pg.ps"), ps2write $(stat -c %s "$out/gs.ps")"
