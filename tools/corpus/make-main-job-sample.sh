#!/bin/sh
# Copies the real document of the main job into tests/data/render: the test
# document of the tikzscale package (five pages of text in embedded Type 1
# fonts, PNG and JPEG pictures, plots and line art; LaTeX Project Public
# License 1.3c, distributed unchanged; tikzscale-test.LICENSE). Needs the
# corpus cache (gather.py), which has checked the file's sha256.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${PG_CORPUS_CACHE:-/work/corpus-cache}
cp "$cache/pdf/texlive-pictures-doc__usr_share_doc_texlive-doc_latex_tikzscale_test-tikzscale.pdf" \
  "$root/tests/data/render/tikzscale-test.pdf"
