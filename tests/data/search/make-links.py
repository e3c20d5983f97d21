#!/usr/bin/python3
"""Writes links.pdf: one page (MediaBox 0 0 300 300, CropBox 10 20 290 280)
with a link of every action kind in a row of 30 x 30 boxes at y 200-230
(x 20, 60, 100, ... : GoTo XYZ, GoTo FitH, GoToR by name, Launch, Launch of
a PDF, URI relative to the base, Named, JavaScript), a text note at 20-50 x
100-130, and a second page for the go-to targets.

Run from anywhere: /usr/bin/python3 tests/data/search/make-links.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402

actions = [
    "/S /GoTo /D [5 0 R /XYZ 40 250 0]",
    "/S /GoTo /D [1 /FitH 150]",
    "/S /GoToR /F (other.pdf) /D (chapter)",
    "/S /Launch /Win << /F (notes.txt) /P (-v) >>",
    "/S /Launch /F (/C/docs/manual.pdf)",
    "/S /URI /URI (/index.html)",
    "/S /Named /N /NextPage",
    "/S /JavaScript /JS (app.alert(1))",
]
annots = []
for i, a in enumerate(actions):
    x = 20 + 40 * i
    annots.append("<< /Type /Annot /Subtype /Link /Rect [%d 200 %d 230] /Border [0 0 0] /A << %s >> >>" % (x, x + 30, a))
annots.append("<< /Type /Annot /Subtype /Text /Rect [20 100 50 130] /Contents (note) >>")
objs = [
    "<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://example.org/docs/) >> >>",
    "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 340 300] /CropBox [10 20 340 280] /Annots [%s] /Contents 4 0 R >>"
    % " ".join(annots),
    None,
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
]
content = b"0 0 1 rg 20 200 30 30 re f"
objs[3] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
with open(os.path.join(HERE, "links.pdf"), "wb") as f:
    f.write(numbered_document(objs))
