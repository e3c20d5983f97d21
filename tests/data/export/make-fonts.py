#!/usr/bin/python3
"""Writes fonts.pdf, three pages for the font listing:
page 1: two embedded Type 1C fonts that differ only in their subset prefixes
(ABCDEF+Sample, GHIJKL+Sample), the same name not embedded (Sample), a font
found as a file in a font folder (ExtFont, standard encoding) and a Type 3
font (T3);
page 2: text only in render mode 3 in the font Hidden, then nothing visible;
page 3: Hidden visible, and Sample again (already reported).

Run from anywhere: /usr/bin/python3 tests/data/export/make-fonts.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402
from sample_cff import cff_program  # noqa: E402

cff = cff_program()


def font(base, extra=""):
    return "<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 65 /LastChar 65 /Widths [600] %s >>" % (base, extra)


objs = {}
objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
objs[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"
res = ("<< /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 13 0 R /F5 14 0 R /F6 15 0 R >> >>")
for n, c in ((3, 20), (4, 21), (5, 22)):
    objs[n] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources %s /Contents %d 0 R >>" % (res, c)
objs[10] = font("ABCDEF+Sample", "/FontDescriptor 16 0 R")
objs[11] = font("GHIJKL+Sample", "/FontDescriptor 17 0 R")
objs[12] = font("Sample", "/Encoding /WinAnsiEncoding")
objs[13] = font("ExtFont")
objs[14] = ("<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /A 19 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> "
            "/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << >> >>")
objs[15] = font("Hidden")
for n, name in ((16, "ABCDEF+Sample"), (17, "GHIJKL+Sample")):
    objs[n] = ("<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 "
               "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 18 0 R >>" % name)
streams = {
    18: (b"/Subtype /Type1C ", cff),
    19: (b"", b"1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
    20: (b"", b"BT /F1 12 Tf 10 150 Td (A) Tj /F2 12 Tf (A) Tj /F3 12 Tf (A) Tj /F4 12 Tf (A) Tj "
              b"/F5 12 Tf (A) Tj ET"),
    21: (b"", b"BT 3 Tr /F6 12 Tf 10 150 Td (A) Tj ET"),
    22: (b"", b"BT /F6 12 Tf 10 150 Td (A) Tj /F3 12 Tf (A) Tj ET"),
}
with open(os.path.join(HERE, "fonts.pdf"), "wb") as f:
    f.write(numbered_document(objs, streams))
