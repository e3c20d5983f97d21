#!/usr/bin/python3
"""TrueType fixtures for the code-to-glyph mapping: small fonts made with
fontTools under each kind of "cmap" (Unicode with Mac Roman, symbol (3,0)
in the F0xx range, Mac Roman only, symbol listed before a closing Mac
table), and cmap-cases.txt: for each case, the font dictionary it is read
with and the glyph ids the maker placed for each code, by glyph name
through fontTools.

Usage: /usr/bin/python3 tests/data/font/make_fixtures.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_6

HERE = os.path.dirname(os.path.abspath(__file__))
GLYPHS = ['.notdef', 'space', 'A', 'eacute', 'Euro', 'bullet', 'alpha']


def box_glyph(w):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, w))
    pen.lineTo((w, w))
    pen.lineTo((w, 0))
    pen.closePath()
    return pen.glyph()


def subtable(platform, encoding, mapping):
    if platform == 1:
        t = cmap_format_6(6)
    else:
        t = cmap_format_4(4)
    t.platformID, t.platEncID, t.language, t.cmap = platform, encoding, 0, dict(mapping)
    return t


def make(name, tables):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({0x41: 'A'})  # replaced below
    fb.setupGlyf({g: box_glyph(100 + 50 * i) for i, g in enumerate(GLYPHS)})
    fb.setupHorizontalMetrics({g: (500 + 10 * i, 50) for i, g in enumerate(GLYPHS)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': name, 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=True)
    fb.font['cmap'].tables = [subtable(p, e, m) for p, e, m in tables]
    path = os.path.join(HERE, name + '.ttf')
    fb.save(path)
    return path


UNI = [(3, 1, {0x20: 'space', 0x41: 'A', 0xE9: 'eacute', 0x20AC: 'Euro', 0x2022: 'bullet'}),
       (1, 0, {0x20: 'space', 0x41: 'A', 0x8E: 'eacute', 0xA5: 'bullet'})]
SYM = [(1, 0, {0x41: 'space'}),
       (3, 0, {0xF041: 'A', 0xF061: 'alpha', 0xF0A5: 'bullet'})]
SYMLAST = [(3, 0, {0xF041: 'A', 0xF061: 'alpha'}),
           (1, 0, {0x42: 'eacute'})]
MAC = [(1, 0, {0x41: 'A', 0x8E: 'eacute'})]

# (case, font, dictionary, {code: glyph name the maker placed there})
CASES = [
    ('unicode-winansi', 'tt-unicode', '<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding '
     '/FontDescriptor << /Flags 32 >> >>', {0x20: 'space', 0x41: 'A', 0xE9: 'eacute', 0x80: 'Euro',
                                            0x95: 'bullet', 0x61: '.notdef'}),
    ('unicode-macroman', 'tt-unicode', '<< /Subtype /TrueType /BaseFont /X /Encoding /MacRomanEncoding '
     '/FontDescriptor << /Flags 32 >> >>', {0x41: 'A', 0x8E: 'eacute', 0xA5: 'bullet'}),
    ('unicode-no-encoding', 'tt-unicode', '<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 32 >> >>',
     # E9 has no Mac Roman entry; its default WinAnsi name finds it in "post".
     {0x41: 'A', 0x8E: 'eacute', 0xE9: 'eacute'}),
    ('symbol-no-encoding', 'tt-symbol', '<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 4 >> >>',
     {0x41: 'A', 0x61: 'alpha', 0xA5: 'bullet'}),
    ('symbol-differences', 'tt-symbol', '<< /Subtype /TrueType /BaseFont /X /Encoding << /Differences '
     '[97 /alpha] >> /FontDescriptor << /Flags 4 >> >>', {0x41: 'A', 0x61: 'alpha'}),
    ('symbol-before-mac', 'tt-symbol-first', '<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 4 >> '
     '>>', {0x41: 'A', 0x61: '.notdef', 0x42: '.notdef'}),
    ('mac-symbolic-winansi', 'tt-mac', '<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding '
     '/FontDescriptor << /Flags 4 >> >>', {0x41: 'A', 0x8E: 'eacute', 0xE9: 'eacute'}),
    ('mac-nonsymbolic-winansi', 'tt-mac', '<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding '
     '/FontDescriptor << /Flags 32 >> >>', {0x41: 'A', 0xE9: 'eacute', 0x8E: '.notdef'}),
]


def list_symbol_first(path):
    # fontTools writes the subtable records sorted by platform; put the
    # (3,0) record before the (1,0) one, as some fonts have them.
    data = bytearray(open(path, 'rb').read())
    n = int.from_bytes(data[4:6], 'big')
    for i in range(n):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == b'cmap':
            off = int.from_bytes(data[rec + 8:rec + 12], 'big')
    first, second = off + 4, off + 12
    assert data[first:first + 4] == bytes([0, 1, 0, 0]) and data[second:second + 4] == bytes([0, 3, 0, 0])
    data[first:first + 8], data[second:second + 8] = data[second:second + 8], data[first:first + 8]
    open(path, 'wb').write(bytes(data))


def make_cff():
    # A bare CFF program whose own encoding puts B at 65 and A at 66 and
    # names nothing else; the engine fills the other codes from the
    # standard encoding.
    from io import BytesIO
    fb = FontBuilder(1000, isTTF=False)
    glyphs = ['.notdef', 'A', 'B', 'C']
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({})
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    charstrings = {}
    for i, g in enumerate(glyphs):
        pen = T2CharStringPen(500, None)
        pen.moveTo((0, 0))
        pen.lineTo((100 + i, 100))
        pen.closePath()
        charstrings[g] = pen.getCharString()
    fb.setupCFF('CffProg', {'FullName': 'CffProg'}, charstrings, {})
    top = fb.font['CFF '].cff.topDictIndex[0]
    enc = ['.notdef'] * 256
    enc[65], enc[66] = 'B', 'A'
    top.Encoding = enc
    buf = BytesIO()
    fb.font['CFF '].cff.compile(buf, fb.font)
    open(os.path.join(HERE, 'cff-custom.cff'), 'wb').write(buf.getvalue())


def main():
    make_cff()
    fonts = {'tt-unicode': UNI, 'tt-symbol': SYM, 'tt-symbol-first': SYMLAST, 'tt-mac': MAC}
    for name, tables in fonts.items():
        path = make(name, tables)
        if name == 'tt-symbol-first':
            list_symbol_first(path)
    with open(os.path.join(HERE, 'cmap-cases.txt'), 'w') as out:
        out.write('# case font | font dictionary | code:gid ... (gids by glyph name through fontTools)\n')
        for case, font, dict_text, placed in CASES:
            tt = TTFont(os.path.join(HERE, font + '.ttf'))
            pairs = ' '.join('%d:%d' % (code, tt.getGlyphID(g)) for code, g in sorted(placed.items()))
            out.write('%s %s | %s | %s\n' % (case, font, dict_text, pairs))


if __name__ == '__main__':
    main()
