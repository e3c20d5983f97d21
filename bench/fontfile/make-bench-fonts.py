#!/usr/bin/python3
"""Writes the benchmark fonts of bench/fontfile into OUT-DIR:

  big-cjk.ttf   65,000 glyphs (small squares), a format 4 cmap over the CJK
                block U+4E00.. and a post 2.0 table naming every glyph
  big-cjk.otf   the same with CFF outlines, CID-keyed is not needed here

Usage: /usr/bin/python3 make-bench-fonts.py OUT-DIR
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen

N = 65000


def build(cff, path):
    names = ['.notdef'] + ['u%05X' % (0x4E00 + i) if i < 20992 else 'g%05d' % i for i in range(1, N)]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x4E00 + i: names[i] for i in range(1, 20992)})
    if cff:
        cs = {}
        for i, n in enumerate(names):
            pen = T2CharStringPen(1000, None)
            pen.moveTo((100, 100)); pen.lineTo((900, 100)); pen.lineTo((900, 100 + i % 700)); pen.closePath()
            cs[n] = pen.getCharString()
        fb.setupCFF('BigCJK', {}, cs, {})
    else:
        gl = {}
        for i, n in enumerate(names):
            pen = TTGlyphPen(None)
            pen.moveTo((100, 100)); pen.lineTo((900, 100)); pen.lineTo((900, 100 + i % 700)); pen.closePath()
            gl[n] = pen.glyph()
        fb.setupGlyf(gl)
    fb.setupHorizontalMetrics({n: (1000, 100) for n in names})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({'familyName': 'BigCJK', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.font.save(path)


out = sys.argv[1]
os.makedirs(out, exist_ok=True)
build(False, os.path.join(out, 'big-cjk.ttf'))
build(True, os.path.join(out, 'big-cjk.otf'))
