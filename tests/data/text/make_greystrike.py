#!/usr/bin/python3
# Writes greystrike.ttf: a TrueType font whose glyph "A" (code 65, glyph 1)
# is a 500 x 700 unit box outline with an embedded 8-bit grey bitmap strike
# at 16 pixels per em: 8 x 10 pixels, the left four columns grey 200 and
# the right four grey 60. A 1-bit glyph request at 16 pixels gets the grey
# strike from FreeType and must threshold it.
# Usage: /usr/bin/python3 make_greystrike.py  (fontTools)
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 8, 10


def base_font():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({65: "A"})
    glyphs = {}
    for name in (".notdef", "A"):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 700))
        pen.lineTo((500, 700))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "GreyStrike", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    out.seek(0)
    return TTFont(out)


def strike_xml():
    image = b"".join(bytes([200] * 4 + [60] * 4) for _ in range(H)).hex()
    line = "".join('<%s value="%d"/>' % kv for kv in [
        ("ascender", 13), ("descender", -3), ("widthMax", 10), ("caretSlopeNumerator", 1),
        ("caretSlopeDenominator", 0), ("caretOffset", 0), ("minOriginSB", 0), ("minAdvanceSB", 0),
        ("maxBeforeBL", 13), ("minAfterBL", -3), ("pad1", 0), ("pad2", 0)])
    return """<?xml version="1.0" encoding="UTF-8"?>
<ttFont sfntVersion="\\x00\\x01\\x00\\x00">
<EBLC><header version="2.0"/>
<strike index="0"><bitmapSizeTable>
<sbitLineMetrics direction="hori">%s</sbitLineMetrics>
<sbitLineMetrics direction="vert">%s</sbitLineMetrics>
<colorRef value="0"/><startGlyphIndex value="1"/><endGlyphIndex value="1"/>
<ppemX value="16"/><ppemY value="16"/><bitDepth value="8"/><flags value="1"/>
</bitmapSizeTable>
<eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="1" lastGlyphIndex="1"><glyphLoc name="A" id="1"/></eblc_index_sub_table_1>
</strike></EBLC>
<EBDT><header version="2.0"/>
<strikedata index="0"><ebdt_bitmap_format_1 name="A">
<SmallGlyphMetrics><height value="%d"/><width value="%d"/><BearingX value="1"/><BearingY value="10"/><Advance value="10"/></SmallGlyphMetrics>
<rawimagedata>%s</rawimagedata>
</ebdt_bitmap_format_1></strikedata></EBDT>
</ttFont>""" % (line, line, H, W, image)


def main():
    font = base_font()
    xml = os.path.join(HERE, "greystrike.ttx.tmp")
    with open(xml, "w") as f:
        f.write(strike_xml())
    try:
        font.importXML(xml)
    finally:
        os.remove(xml)
    font.save(os.path.join(HERE, "greystrike.ttf"))


if __name__ == "__main__":
    main()
