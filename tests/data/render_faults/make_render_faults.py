#!/usr/bin/python3
# Small documents, each showing one picture the engine once drew wrong, with
# reference images drawn by mutool (black box):
#   mutool draw -q -r DPI -c rgb -o NAME-pN-DPI.png NAME.pdf
# Run with /usr/bin/python3 in this folder. The test that uses them is
# tests/render_faults/RenderFaultsTest.cpp; each fixture's comment there says
# what a return of the fault looks like.
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document, stream_body as stream  # noqa: E402

FIXTURES = {}  # name -> dpi list


def fixture(*dpis):
    def wrap(f):
        FIXTURES[f.__name__] = dpis or (72,)
        return f
    return wrap


def write_pdf(path, objs, swap=None):
    """objs: bodies of objects 1, 2, ... (1 the catalog). swap: two object
    numbers whose cross-reference entries trade places."""
    open(path, 'wb').write(numbered_document(objs, version='1.5', binary=True, swap=swap))


def pages(kids):
    return b'<< /Type /Pages /Kids [' + b' '.join(b'%d 0 R' % k for k in kids) + b'] /Count %d >>' % len(kids)


def page(contents, resources=b'<< >>', box=b'[0 0 200 200]', extra=b''):
    return (b'<< /Type /Page /Parent 2 0 R /MediaBox ' + box + b' /Resources ' + resources +
            b' /Contents ' + contents + extra + b' >>')


CATALOG = b'<< /Type /Catalog /Pages 2 0 R >>'


@fixture()
def stream_no_length():
    # The page's content, a form and an image: no /Length, or one that is a
    # name or a string.
    img = zlib.compress(bytes(v for y in range(4) for x in range(4) for v in (x * 60, y * 60, 200)))
    write_pdf('stream_no_length.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /XObject << /Fm 5 0 R /Im 6 0 R >> >>'),
        stream(b'<< >>', b'1 0 0 rg 20 20 80 80 re f /Fm Do q 60 0 0 60 120 120 cm /Im Do Q', False),
        stream(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] >>',
               b'0 0 1 rg 110 20 70 70 re f 0 0.6 0 RG 6 w 20 180 m 100 120 l S', b'/Unknown'),
        stream(b'<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 '
               b'/ColorSpace /DeviceRGB /Filter /FlateDecode >>', img, b'(12)'),
    ])


@fixture()
def stream_wrong_length():
    # Page 1's content states a length too short, page 2's states 0 and its
    # form one too long; each is followed by another object that draws.
    c1 = b'0.8 0.1 0.1 rg 20 20 160 60 re f 0 0 0 rg 30 120 40 40 re f'
    c2 = b'0.1 0.6 0.1 rg 100 100 80 80 re f /Fm Do'
    fm = b'0 0 0.8 rg 20 20 60 140 re f'
    write_pdf('stream_wrong_length.pdf', [
        CATALOG, pages([3, 5]),
        page(b'4 0 R'),
        stream(b'<< >>', c1, b'12'),
        page(b'6 0 R', b'<< /XObject << /Fm 7 0 R >> >>'),
        stream(b'<< >>', c2, b'0'),
        stream(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] >>', fm, b'%d' % (len(fm) + 60)),
        # Bytes that a stream running past its end would take as drawing.
        stream(b'<< >>', b'1 0 1 rg 0 0 200 200 re f'),
    ])


@fixture()
def tf_missing_font():
    # Tf naming a font the resources lack, one whose entry is not a
    # dictionary and one whose dictionary has no usable Subtype.
    write_pdf('tf_missing_font.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << /F2 7 /F3 5 0 R >> >>'),
        stream(b'<< >>', b'BT /F1 28 Tf 20 150 Td (Missing) Tj 0 -50 Td /F2 28 Tf (Number) Tj '
               b'0 -50 Td /F3 28 Tf (Subtype) Tj ET'),
        b'<< /Type /Font /Subtype /Bogus /BaseFont /Whatever >>',
    ])


def function_shading(matrix, fn_obj, cs=b'/DeviceRGB'):
    return (b'<< /ShadingType 1 /ColorSpace ' + cs + b' /Domain [0 1 0 1] /Matrix ' + matrix +
            b' /Function ' + fn_obj + b' >>')


@fixture()
def calc_degrees():
    # Rings from sin of the distance to the centre (1440 degrees a unit:
    # four periods) in red, spokes from cos of four times atan in green.
    prog = (b'{ 0.5 sub exch 0.5 sub 2 copy dup mul exch dup mul add sqrt 1440 mul sin 1 add 2 div '
            b'3 1 roll atan 4 mul cos 1 add 2 div 0.3 }')
    write_pdf('calc_degrees.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Shading << /Sh 5 0 R >> >>'),
        stream(b'<< >>', b'/Sh sh'),
        function_shading(b'[200 0 0 200 0 0]', b'6 0 R'),
        stream(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>', prog),
    ])


@fixture()
def calc_whole_reals():
    # Left: a 4 x 4 checkerboard from floor and mod; right: 8 x 8 from
    # floor, xor and and; both on reals holding whole numbers.
    write_pdf('calc_whole_reals.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Shading << /A 5 0 R /B 6 0 R >> >>'),
        stream(b'<< >>', b'/A sh /B sh'),
        function_shading(b'[100 0 0 200 0 0]', b'7 0 R', b'/DeviceGray'),
        function_shading(b'[100 0 0 200 100 0]', b'8 0 R', b'/DeviceGray'),
        stream(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>',
               b'{ 4 mul floor exch 4 mul floor add 2 mod }'),
        stream(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>',
               b'{ 8 mul floor exch 8 mul floor xor 1 and 0.8 mul }'),
    ])


@fixture()
def user_unit():
    # A page of 70 x 60 units of 3 points each (210 x 180 points), with a
    # 1-unit stroke and text of 10 units.
    write_pdf('user_unit.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << /F1 5 0 R >> >>', b'[0 0 70 60]', b' /UserUnit 3'),
        stream(b'<< >>', b'1 0 0 rg 5 5 30 20 re f 0 0 1 RG 1 w 40 5 m 65 55 l S '
               b'BT /F1 10 Tf 5 40 Td (Unit) Tj ET'),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ])


def otto_program():
    """A small OpenType font with CFF outlines (sfnt version OTTO): the
    glyphs A, B, C and D are a square, a triangle, a bar and a diamond."""
    import io
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    shapes = {
        'A': [(100, 0), (600, 0), (600, 500), (100, 500)],
        'B': [(50, 0), (650, 0), (350, 700)],
        'C': [(250, 0), (450, 0), (450, 700), (250, 700)],
        'D': [(350, 0), (650, 350), (350, 700), (50, 350)],
    }
    order = ['.notdef'] + sorted(shapes)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(g): g for g in shapes})
    charstrings = {}
    for g in order:
        pen = T2CharStringPen(700, None)
        for i, pt in enumerate(shapes.get(g, [])):
            (pen.moveTo if i == 0 else pen.lineTo)(pt)
        if g in shapes:
            pen.closePath()
        charstrings[g] = pen.getCharString()
    fb.setupCFF('OttoTest', {'FullName': 'OttoTest'}, charstrings, {})
    fb.setupHorizontalMetrics({g: (700, 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'OttoTest', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.font.save(out)
    data = out.getvalue()
    assert data[:4] == b'OTTO'
    return data


@fixture()
def otto_programs():
    # The same OpenType-CFF program as a TrueType font's FontFile2, as a
    # TrueType font's FontFile3 /OpenType, and as a CID font's FontFile2.
    prog = otto_program()
    widths = b'/FirstChar 65 /LastChar 68 /Widths [700 700 700 700]'
    desc = b'<< /Type /FontDescriptor /FontName /OttoTest /Flags 32 /FontBBox [0 0 700 700] /ItalicAngle 0 ' \
           b'/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>'
    write_pdf('otto_programs.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>'),
        stream(b'<< >>', b'BT /F1 36 Tf 20 150 Td (ABCD) Tj /F2 36 Tf 0 -60 Td (DCBA) Tj '
               b'/F3 36 Tf 0 -60 Td <0001000200030004> Tj ET'),
        b'<< /Type /Font /Subtype /TrueType /BaseFont /OttoTest ' + widths + b' /FontDescriptor 8 0 R >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /OttoTest ' + widths + b' /FontDescriptor 9 0 R >>',
        b'<< /Type /Font /Subtype /Type0 /BaseFont /OttoTest /Encoding /Identity-H /DescendantFonts [10 0 R] >>',
        desc % (b'FontFile2', 11),
        desc % (b'FontFile3', 12),
        b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OttoTest /CIDSystemInfo << /Registry (Adobe) '
        b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor 13 0 R /DW 700 /CIDToGIDMap /Identity >>',
        stream(b'<< >>', prog),
        stream(b'<< /Subtype /OpenType >>', prog),
        desc % (b'FontFile2', 11),
    ])


def ttf_program(chars=()):
    """A small TrueType font whose glyphs 1 to 5 are a square, a triangle,
    a bar, a diamond and a wide bar; chars: the characters that a Unicode
    cmap maps to them (none by default)."""
    import io
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    shapes = [
        [(100, 0), (600, 0), (600, 500), (100, 500)],
        [(50, 0), (650, 0), (350, 700)],
        [(250, 0), (450, 0), (450, 700), (250, 700)],
        [(350, 0), (650, 350), (350, 700), (50, 350)],
        [(0, 200), (700, 200), (700, 400), (0, 400)],
    ]
    order = ['.notdef'] + ['g%d' % i for i in range(1, 6)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): 'g%d' % (i + 1) for i, c in enumerate(chars)})
    glyphs = {}
    for i, g in enumerate(order):
        pen = TTGlyphPen(None)
        if i:
            for j, pt in enumerate(shapes[i - 1]):
                (pen.moveTo if j == 0 else pen.lineTo)(pt)
            pen.closePath()
        glyphs[g] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (700, 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'ShapesTT', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


def cmap_text(name, body, use=b''):
    return (b'/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n'
            b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n'
            b'/CMapName /' + name + b' def /CMapType 1 def\n' + use + body +
            b'endcmap CMapName currentdict /CMap defineresource pop end end\n')


@fixture()
def embedded_cmap():
    # Two Type0 fonts over one CID TrueType font: the first's Encoding is an
    # embedded CMap (one-byte codes <20> to <76>, a cidrange and cidchars),
    # the second's a CMap stream whose UseCMap is the first, adding E.
    base = cmap_text(b'ShapesBase', b'1 begincodespacerange <20> <76> endcodespacerange\n'
                     b'1 begincidrange <41> <43> 1 endcidrange\n'
                     b'2 begincidchar <44> 4 <61> 2 endcidchar\n')
    more = cmap_text(b'ShapesMore', b'1 begincodespacerange <20> <76> endcodespacerange\n'
                     b'1 begincidchar <45> 5 endcidchar\n')
    ci = b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>'
    write_pdf('embedded_cmap.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << /F1 5 0 R /F2 6 0 R >> >>'),
        stream(b'<< >>', b'BT /F1 36 Tf 20 140 Td (ABCDa) Tj /F2 36 Tf 0 -80 Td (EDCBA) Tj ET'),
        b'<< /Type /Font /Subtype /Type0 /BaseFont /ShapesTT /Encoding 8 0 R /DescendantFonts [7 0 R] >>',
        b'<< /Type /Font /Subtype /Type0 /BaseFont /ShapesTT /Encoding 9 0 R /DescendantFonts [7 0 R] >>',
        b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ShapesTT ' + ci +
        b' /FontDescriptor 10 0 R /DW 700 /CIDToGIDMap /Identity >>',
        stream(b'<< /Type /CMap /CMapName /ShapesBase ' + ci + b' >>', base),
        stream(b'<< /Type /CMap /CMapName /ShapesMore ' + ci + b' /UseCMap 8 0 R >>', more),
        b'<< /Type /FontDescriptor /FontName /ShapesTT /Flags 4 /FontBBox [0 0 700 700] /ItalicAngle 0 '
        b'/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 11 0 R >>',
        stream(b'<< >>', ttf_program()),
    ])


@fixture(150)
def cid_metrics():
    # Widths of the document that differ from the programs' own (all 700):
    # a CID TrueType font (W), a CID font over a CFF program (W), a simple
    # CFF and a simple TrueType font (Widths), and the two CID fonts in
    # vertical writing, the CFF one with W2 for one CID: the default
    # position vector's x is half each glyph's own width (W), not DW's.
    ci = b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>'
    desc = b'<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [0 0 700 700] /ItalicAngle 0 ' \
           b'/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>'
    tt_w = b'/DW 700 /W [1 [400 900 550 1000 300]]'
    cff_w = b'/DW 700 /W [1 [1000 350] 3 4 500]'
    write_pdf('cid_metrics.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R /F6 10 0 R >> >>',
             b'[0 0 300 300]'),
        stream(b'<< >>', b'BT /F1 24 Tf 10 270 Td <00010002000300040005> Tj '
               b'/F2 24 Tf 0 -40 Td <00010002000300040003> Tj '
               b'/F3 24 Tf 0 -40 Td (ABCDA) Tj /F4 24 Tf 0 -40 Td (ABCDE) Tj ET '
               b'BT /F5 24 Tf 200 280 Td <00010002000300040005> Tj ET '
               b'BT /F6 24 Tf 260 280 Td <0001000200030004> Tj ET'),
        b'<< /Type /Font /Subtype /Type0 /BaseFont /ShapesTT /Encoding /Identity-H /DescendantFonts [11 0 R] >>',
        b'<< /Type /Font /Subtype /Type0 /BaseFont /OttoTest /Encoding /Identity-H /DescendantFonts [12 0 R] >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /OttoTest /FirstChar 65 /LastChar 68 '
        b'/Widths [1000 350 550 900] /FontDescriptor 14 0 R >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /ShapesUni /FirstChar 65 /LastChar 69 '
        b'/Widths [400 900 550 1000 300] /Encoding /WinAnsiEncoding /FontDescriptor 18 0 R >>',
        b'<< /Type /Font /Subtype /Type0 /BaseFont /ShapesTT /Encoding /Identity-V /DescendantFonts [11 0 R] >>',
        b'<< /Type /Font /Subtype /Type0 /BaseFont /OttoTest /Encoding /Identity-V /DescendantFonts [17 0 R] >>',
        b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ShapesTT ' + ci +
        b' /FontDescriptor 13 0 R /CIDToGIDMap /Identity ' + tt_w + b' >>',
        b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /OttoTest ' + ci +
        b' /FontDescriptor 14 0 R ' + cff_w + b' >>',
        desc % (b'ShapesTT', 4, b'FontFile2', 15),
        desc % (b'OttoTest', 32, b'FontFile3', 16),
        stream(b'<< >>', ttf_program()),
        stream(b'<< /Subtype /OpenType >>', otto_program()),
        b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /OttoTest ' + ci +
        b' /FontDescriptor 14 0 R ' + cff_w + b' /DW2 [880 -900] /W2 [2 2 -1200 500 1000] >>',
        desc % (b'ShapesUni', 32, b'FontFile2', 19),
        stream(b'<< >>', ttf_program('ABCDE')),
    ])


@fixture()
def long_names():
    # A font key of 190 bytes (written with #20 escapes, 226 bytes in the
    # file) used by Tf, and an XObject key of 300 bytes used by Do.
    words = b'Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut ' \
            b'labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco la'
    font_key = b'/' + words[:190].replace(b' ', b'#20')
    form_key = b'/' + b'Form' * 75
    write_pdf('long_names.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Font << ' + font_key + b' 5 0 R >> /XObject << ' + form_key + b' 6 0 R >> >>'),
        stream(b'<< >>', b'BT ' + font_key + b' 30 Tf 20 120 Td (Long name) Tj ET ' + form_key + b' Do'),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
        stream(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] >>', b'0 0.5 1 rg 20 20 160 60 re f'),
    ])


@fixture()
def xref_header_mismatch():
    # The entries of the page object (3) and its content (4) point at each
    # other's objects: the table reads without complaint and leads to the
    # catalog, but fetching 3 finds "4 0 obj".
    write_pdf('xref_header_mismatch.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R'),
        stream(b'<< >>', b'0.2 0.4 0.8 rg 30 30 140 140 re f 1 1 0 rg 70 70 60 60 re f'),
    ], swap=(3, 4))


@fixture()
def form_buttons():
    # NeedAppearances with no appearance streams: a check box whose on-state
    # is /On and one whose is /1 (both on), one that is /Off, and radio
    # buttons with captions whose value is /2; the form keeps ZapfDingbats
    # under /ZaDi, not /ZaDb.
    def widget(rect, extra):
        return (b'<< /Type /Annot /Subtype /Widget /Rect ' + rect + b' /P 3 0 R /F 4 '
                b'/MK << /BC [0 0 0] /BG [1 1 1] >> ' + extra + b' >>')
    da = b'/DA (/ZaDi 0 Tf 0 g)'
    write_pdf('form_buttons.pdf', [
        b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R] /NeedAppearances true '
        b'/DR << /Font << /Helv 12 0 R /ZaDi 13 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>',
        pages([3]),
        page(b'4 0 R', b'<< >>', extra=b' /Annots [5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R]'),
        stream(b'<< >>', b''),
        widget(b'[10 125 65 180]', b'/FT /Btn /T (c1) /V /On /AS /On /MK << /BC [0 0 0] /CA (4) >> ' + da),
        widget(b'[72 125 127 180]', b'/FT /Btn /T (c2) /V /1 /AS /1 /MK << /BC [0 0 0] /CA (4) >> ' + da),
        widget(b'[134 125 189 180]', b'/FT /Btn /T (c3) /V /Off /AS /Off ' + da),
        b'<< /FT /Btn /T (r) /Ff 49152 /V /2 /Kids [9 0 R 10 0 R 11 0 R] ' + da + b' >>',
        widget(b'[20 60 60 100]', b'/Parent 8 0 R /AS /Off /MK << /BC [0 0 0] >>'),
        widget(b'[80 60 120 100]', b'/Parent 8 0 R /AS /2 /MK << /BC [0 0 0] >>'),
        widget(b'[140 60 180 100]', b'/Parent 8 0 R /AS /Off /MK << /BC [0 0 0] >>'),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>',
    ])


@fixture()
def sh_fill_opacity():
    # A fill opacity of 0.5 set early on the page, then an axial and a
    # function shading painted by sh inside clips over black bars.
    write_pdf('sh_fill_opacity.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /ExtGState << /GS1 << /ca 0.5 >> >> /Shading << /A 5 0 R /F 6 0 R >> >>'),
        stream(b'<< >>', b'/GS1 gs 0 0 0 rg 0 90 200 20 re f 90 0 20 200 re f '
               b'q 10 10 180 80 re W n /A sh Q q 10 110 180 80 re W n /F sh Q'),
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 190 0] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
        function_shading(b'[180 0 0 80 10 110]', b'7 0 R'),
        stream(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>', b'{ 0.5 }'),
    ])


@fixture()
def deep_nesting():
    # The catalog holds a value nested 40 deep (arrays and dictionaries)
    # before /Pages 2 0 R.
    deep = b'[<< /A ' * 20 + b'1' + b' >>]' * 20
    write_pdf('deep_nesting.pdf', [
        b'<< /Type /Catalog /Deep ' + deep + b' /Pages 2 0 R >>', pages([3]),
        page(b'4 0 R'),
        stream(b'<< >>', b'0.8 0.3 0.1 rg 40 40 120 120 re f'),
    ])


GB4 = (b'<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1] /Functions ['
       b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0.7 0] /C1 [0 0.7 0] /N 1 >> '
       b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0.8] /C1 [0 0 0.8] /N 1 >> '
       b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0.7 0] /C1 [0 0.7 0] /N 1 >> '
       b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0.8] /C1 [0 0 0.8] /N 1 >> ] >>')


@fixture()
def axial_bands():
    # Top: red to blue across 227 points (bands one level apart, drawn
    # without anti-aliasing); middle: an axial shading whose function goes
    # green, blue, green, blue in four constant pieces; bottom: a radial one
    # with the same function.
    write_pdf('axial_bands.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /Shading << /A 5 0 R /S 6 0 R /R 7 0 R >> >>', b'[0 0 240 240]'),
        stream(b'<< >>', b'q 6 170 227 60 re W n /A sh Q q 6 90 227 60 re W n /S sh Q '
               b'q 6 5 227 80 re W n /R sh Q'),
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [6 0 233 0] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [6 0 233 0] /Function ' + GB4 + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [120 45 0 120 45 110] /Function ' + GB4 + b' >>',
    ])


@fixture(72, 150)
def shading_seams():
    # Shadings whose pieces composite one by one: top, an axial ramp painted
    # by sh under a soft mask (a luminosity group of 0.5 grey); then the same
    # ramp as a shading pattern filling a rectangle under that mask; then sh
    # under the Multiply blend mode over a yellow bar; bottom, a function
    # shading (flat rectangles in a grid) under the mask.
    write_pdf('shading_seams.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /ExtGState << /M << /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> '
             b'/X << /BM /Multiply >> >> /Shading << /A 6 0 R /F 7 0 R >> '
             b'/Pattern << /P << /PatternType 2 /Shading 6 0 R >> >> >>', b'[0 0 240 200]'),
        stream(b'<< >>', b'q /M gs 6 150 227 40 re W n /A sh Q '
               b'q /M gs /Pattern cs /P scn 6 100 227 40 re f Q '
               b'1 1 0 rg 0 50 240 40 re f q /X gs 6 50 227 40 re W n /A sh Q '
               b'q /M gs 6 5 227 40 re W n /F sh Q'),
        stream(b'<< /Type /XObject /Subtype /Form /BBox [0 0 240 200] '
               b'/Group << /S /Transparency /CS /DeviceGray >> >>', b'0.5 g 0 0 240 200 re f'),
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [6 0 233 0] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
        function_shading(b'[227 0 0 40 6 5]', b'8 0 R'),
        stream(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>', b'{ 0.5 }'),
    ])


@fixture()
def type3_pattern():
    # Four Type 3 glyphs of 40 points (glyph space scaled by 0.04), each a
    # square of 1000 units: A filled with a tiling pattern its procedure
    # selects (red squares of 100 units every 200), B with a shading pattern
    # it selects (red to blue across the glyph), C painted by sh, D by a form
    # that selects the tiling pattern. Page 2: glyphs E (d0) and F (d1) that
    # fill plainly while the page's fill is a green tiling pattern of
    # 5-point squares every 10 points: a pattern the page selected keeps the
    # page's space, as the PostScript output has it (the reference draws
    # these in glyph space, 0.2-point cells; the test checks page 2 itself).
    t3res = (b'<< /Pattern << /T 6 0 R /S << /PatternType 2 /Shading 7 0 R >> >> '
             b'/Shading << /Sh 7 0 R >> /XObject << /Fm 8 0 R >> >>')
    procs = {
        b'a': b'1000 0 d0 /Pattern cs /T scn 0 0 1000 1000 re f',
        b'b': b'1000 0 d0 /Pattern cs /S scn 0 0 1000 1000 re f',
        b'c': b'1000 0 d0 q 0 0 1000 1000 re W n /Sh sh Q',
        b'd': b'1000 0 d0 /Fm Do',
        b'e': b'1000 0 d0 0 0 1000 1000 re f',
        b'f': b'1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f',
    }
    names = sorted(procs)
    objs = [
        CATALOG, pages([3, 15]),
        page(b'4 0 R', b'<< /Font << /F 5 0 R >> >>', b'[0 0 200 80]'),
        stream(b'<< >>', b'BT /F 40 Tf 8 20 Td (ABCD) Tj ET'),
        b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] '
        b'/FirstChar 65 /LastChar 70 /Widths [1100 1100 1100 1100 1100 1100] '
        b'/Encoding << /Differences [65 /a /b /c /d /e /f] >> /CharProcs << ' +
        b' '.join(b'/%s %d 0 R' % (n, 9 + i) for i, n in enumerate(names)) + b' >> /Resources ' + t3res + b' >>',
        stream(b'<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 200 /YStep 200 '
               b'/Resources << >> >>', b'1 0 0 rg 0 0 100 100 re f'),
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1000 0] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
        stream(b'<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources ' + t3res + b' >>',
               b'/Pattern cs /T scn 0 0 1000 1000 re f'),
    ]
    objs += [stream(b'<< >>', procs[n]) for n in names]
    objs += [
        page(b'16 0 R', b'<< /Font << /F 5 0 R >> /Pattern << /PT 17 0 R >> >>', b'[0 0 200 80]'),
        stream(b'<< >>', b'/Pattern cs /PT scn BT /F 40 Tf 8 20 Td (EF) Tj ET'),
        stream(b'<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 10 /YStep 10 '
               b'/Resources << >> >>', b'0 0.6 0 rg 0 0 5 5 re f'),
    ]
    write_pdf('type3_pattern.pdf', objs)


def hatch_pattern(bbox, step, body, paint=2):
    # A tiling pattern as a LaTeX picture package declares its form-only
    # line patterns (lengths in points of 1/72.27 inch, written in PDF units).
    return stream(b'<< /PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] /XStep %s /YStep %s '
                  b'/Resources << >> >>' % (paint, bbox, step, step), body)


@fixture(18, 72, 96, 150)
def hatch_lines():
    # Hatched areas of a plot (18 dpi: a thumbnail's size): north east lines in blue between two curves
    # (a "fill between"), north west lines in black, a grid in green and
    # crossed lines in a coloured pattern of its own. Cells of 3 points
    # whose lines are 0.4 points wide and reach a little into the next
    # cell, as the picture package writes them.
    cell = b'-0.99628 -0.99628 3.98505 3.98505'
    step = b'2.98883'
    write_pdf('hatch_lines.pdf', [
        CATALOG, pages([3]),
        page(b'4 0 R', b'<< /ColorSpace << /PR [/Pattern /DeviceRGB] >> '
             b'/Pattern << /NE 5 0 R /NW 6 0 R /G 7 0 R /X 8 0 R >> >>', b'[0 0 240 200]'),
        stream(b'<< >>',
               b'/PR cs 0 0 1 /NE scn 12 110 m 50 190 90 190 110 150 c 110 120 l 80 140 40 130 12 110 c f '
               b'0 0 1 RG 0.8 w 12 110 m 50 190 90 190 110 150 c S 12 110 m 40 130 80 140 110 120 c S '
               b'0 0 0 /NW scn 130 115 95 75 re f '
               b'0 0.5 0 /G scn 12 10 98 85 re f '
               b'/Pattern cs /X scn 130 10 95 85 re f'),
        hatch_pattern(cell, step, b'0.3985 w 0 0 m 3.08846 3.08846 l S'),
        hatch_pattern(cell, step, b'0.3985 w 0 2.98883 m 3.08846 -0.09963 l S'),
        hatch_pattern(b'-0.99628 -0.99628 2.98883 2.98883', step,
                      b'0.3985 w 0 0 m 0 3.08846 l 0 0 m 3.08846 0 l S'),
        hatch_pattern(b'-0.99628 -0.99628 4.48325 4.48325', step,
                      b'0.8 0 0 RG 0.3985 w 2.98883 0 m 0 2.98883 l 0 0 m 2.98883 2.98883 l S', 1),
    ])


if __name__ == '__main__':
    import sys
    only = sys.argv[1:]
    for name, dpis in FIXTURES.items():
        if only and name not in only:
            continue
        globals()[name]()
        for dpi in dpis:
            subprocess.run(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-o',
                            '%s-p%%d-%d.png' % (name, dpi), name + '.pdf'], check=True)
