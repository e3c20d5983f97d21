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
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

HERE = os.path.dirname(os.path.abspath(__file__))


def cff_program():
    fb = FontBuilder(1000, isTTF=False)
    glyphs = [".notdef", "A"]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A"})
    strings = {}
    for g in glyphs:
        pen = T2CharStringPen(600, None)
        if g == "A":
            pen.moveTo((50, 0))
            pen.lineTo((550, 0))
            pen.lineTo((300, 700))
            pen.closePath()
        strings[g] = pen.getCharString()
    fb.setupCFF("Sample", {"FullName": "Sample"}, strings, {})
    fb.setupHorizontalMetrics({g: (600, 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    buf = io.BytesIO()
    fb.save(buf)
    from fontTools.ttLib import TTFont
    f = TTFont(io.BytesIO(buf.getvalue()))
    return f.getTableData("CFF ")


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
last = max(list(objs) + list(streams))
out = bytearray(b"%PDF-1.4\n")
offsets = {}
for i in range(1, last + 1):
    offsets[i] = len(out)
    if i in streams:
        extra, data = streams[i]
        body = b"<< " + extra + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    else:
        body = objs.get(i, "null").encode("latin-1")
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (last + 1)
for i in range(1, last + 1):
    out += b"%010d 00000 n \n" % offsets[i]
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (last + 1, xref)
with open(os.path.join(HERE, "fonts.pdf"), "wb") as f:
    f.write(out)
