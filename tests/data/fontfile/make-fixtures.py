#!/usr/bin/python3
"""Writes the small font fixtures of the font-file tests and fuzz seeds.

  tiny.ttf       TrueType, 5 glyphs, cmap formats 4 (3,1) and 6 (1,0), post 2.0
                 with two glyphs named from the string area
  tiny.otf       OpenType with CFF outlines (same glyphs), custom charset
  tiny-cid.cff   bare CID-keyed CFF: 6 glyphs, two font dicts, FDSelect format 3
  tiny.ttc       a collection of tiny.ttf (second) after a renamed copy (first)

Usage: /usr/bin/python3 make-fixtures.py [out-dir]
"""
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.cffLib import (CFFFontSet, TopDict, PrivateDict, FDArrayIndex,
                              FontDict, FDSelect, CharStrings, IndexedStrings,
                              GlobalSubrsIndex, SubrsIndex, TopDictIndex)
from fontTools.misc.psCharStrings import T2CharString

GLYPHS = ['.notdef', 'A', 'B', 'uni20AC', 'zzlocal']
CMAP = {0x41: 'A', 0x42: 'B', 0x20AC: 'uni20AC', 0xF041: 'zzlocal'}


def square(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def build(cff, family):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap(CMAP)
    metrics = {g: (500 + 10 * i, 50) for i, g in enumerate(GLYPHS)}
    if cff:
        cs = {}
        for i, g in enumerate(GLYPHS):
            pen = T2CharStringPen(metrics[g][0], None)
            square(pen, 50, 0, 450 + 10 * i, 700)
            cs[g] = pen.getCharString()
        fb.setupCFF(family + '-Regular', {'FullName': family + ' Regular'}, cs, {})
    else:
        gl = {}
        for i, g in enumerate(GLYPHS):
            pen = TTGlyphPen(None)
            if g != 'B':  # B stays empty: two loca entries share an offset
                square(pen, 50, 0, 450 + 10 * i, 700)
            gl[g] = pen.glyph()
        fb.setupGlyf(gl)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    font = fb.font
    # A Mac (1,0) format 6 subtable beside the (3,1) format 4 one.
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_6
    sub = cmap_format_6(6)
    sub.platformID, sub.platEncID, sub.language = 1, 0, 0
    sub.cmap = {0x41: 'A', 0x42: 'B'}
    font['cmap'].tables.append(sub)
    return font


def cid_cff():
    # A CID-keyed CFF with two font dicts; CIDs 0, 1, 2, 5, 7, 300.
    fb = FontBuilder(1000, isTTF=False)
    names = ['.notdef', 'cid00001', 'cid00002', 'cid00005', 'cid00007', 'cid00300']
    fb.setupGlyphOrder(names)
    cs = {}
    for i, g in enumerate(names):
        pen = T2CharStringPen(600, None)
        square(pen, 10 * i, 0, 400, 600)
        cs[g] = pen.getCharString()
    fb.setupCFF('TinyCID', {}, cs, {})
    font = fb.font
    cff = font['CFF '].cff
    td = cff.topDictIndex[0]
    td.ROS = ('Adobe', 'Identity', 0)
    td.CIDCount = 301
    # Two font dicts: glyphs 0-2 use the first, 3-5 the second.
    fdarray = FDArrayIndex()
    for k in range(2):
        fd = FontDict()
        fd.setCFF2(False)
        priv = PrivateDict()
        priv.BlueValues = [-10 - k, 0, 700, 710 + k]
        priv.StdVW = 80 + k
        fd.Private = priv
        fd.FontName = 'TinyCID-%d' % k
        fdarray.append(fd)
    td.FDArray = fdarray
    td.FDSelect = FDSelect()
    td.FDSelect.format = 3
    td.FDSelect.gidArray = [0, 0, 0, 1, 1, 1]
    for fd in fdarray:
        fd.Private.defaultWidthX = 0
        fd.Private.nominalWidthX = 0
    charStrings = td.CharStrings
    for i, g in enumerate(names):
        charStrings.charStrings[g].private = fdarray[0 if i < 3 else 1].Private
    if hasattr(td, 'Private'):
        td.rawDict.pop('Private', None)
        del td.Private
    td.charset = names
    cff.major = 1
    buf = io.BytesIO()
    cff.compile(buf, font)
    return buf.getvalue()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ttf = build(False, 'Tiny')
    ttf.save(os.path.join(out, 'tiny.ttf'))
    otf = build(True, 'Tiny')
    otf.save(os.path.join(out, 'tiny.otf'))
    with open(os.path.join(out, 'tiny-cid.cff'), 'wb') as f:
        f.write(cid_cff())
    first = TTFont(os.path.join(out, 'tiny.ttf'))
    first['name'].setName('TinyFirst', 1, 3, 1, 0x409)
    second = TTFont(os.path.join(out, 'tiny.ttf'))
    coll = TTCollection()
    coll.fonts = [first, second]
    coll.save(os.path.join(out, 'tiny.ttc'))


main()
