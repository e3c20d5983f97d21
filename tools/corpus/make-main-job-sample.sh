#!/bin/sh
# Makes tests/data/render/reportlab-guide.pdf, the real document of the main job:
# four pages of ReportLab's user guide (BSD licence, reportlab-guide.LICENSE):
# the title page with its logo picture, overprinted colour fills with text, a
# hand drawn with Bezier curves, and a photograph among text. Needs the corpus
# cache (gather.py) and qpdf.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${PG_CORPUS_CACHE:-/work/corpus-cache}
src=$cache/pdf/python-reportlab-doc__usr_share_doc_python-reportlab-doc_reportlab-userguide.pdf
qpdf --empty --deterministic-id --pages "$src" 1,26,46,93 -- "$root/tests/data/render/reportlab-guide.pdf"
