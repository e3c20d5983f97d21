"""The CFF program the export fixtures embed: a font "Sample" with .notdef
and a triangular "A" 600 units wide."""
import io

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont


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
    return TTFont(io.BytesIO(buf.getvalue())).getTableData("CFF ")
