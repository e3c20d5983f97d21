#!/usr/bin/python3
# Text fixtures for the raster text tests, and their reference images made
# by the reference renderer (mutool draw) at 72, 150 and 300 dpi.
#   base14.pdf  the standard fonts, not embedded (reportlab)
#   ttf.pdf     embedded TrueType subsets of DejaVu and Liberation (reportlab)
#   cairo.pdf   subsets embedded by cairo: CFF (OpenType), Type 1, TrueType
#   modes.pdf   render modes 0-7, a text clip filled with a pattern of bars
#   type3.pdf   a hand-made Type 3 font drawn at two sizes and rotated
#   cid.pdf     a hand-made Type 0 font over a CIDFontType2 subset of DejaVu
#               Sans (fontTools), Identity-H, horizontal and rotated
#   cjk.pdf     a Chinese page of a real document (embedded CID-keyed CFF
#               subsets), references at 72 and 150 dpi
#   badfont.pdf embedded programs that do not load (no reference image)
#   pattern_text.pdf  text filled and stroked with tiling and shading
#               patterns; page 2 draws the same glyphs in black, as the mask
#               the test reads the glyph shapes from (references of page 1)
#   pattern_cell_text.pdf  "HI" filled with a pattern whose cells show text
#               of their own (BT, Tf, Tm), then black text placed after it
#               by the advance and by Td; page 2 draws the black text alone
#               (the pattern text invisible), for the position check
#   softmask_text.pdf  a soft mask whose group shows text, set by gs between
#               two showing operators; page 2 the same text without it
#   bench-text.pdf  four A4 pages of dense text (Times 9 pt, embedded DejaVu
#               Sans 8 pt, Courier 7 pt) for the benchmarks (no reference)
#   bench-pattern-text.pdf  an A4 page of large text filled with a fine
#               tiling pattern, for the benchmarks (no reference)
import os
import subprocess
import sys

import io

import cairo
from fontTools import subset
from fontTools.ttLib import TTFont as FTFont
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

FONTS = '/usr/share/fonts'


def path(name):
    return os.path.join(HERE, name)


def base14():
    c = canvas.Canvas(path('base14.pdf'), pagesize=(260, 150), invariant=1, pageCompression=1)
    y = 135
    for f in ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Times-Roman', 'Times-Bold', 'Times-Italic',
              'Times-BoldItalic', 'Courier', 'Courier-Bold']:
        c.setFont(f, 11)
        c.drawString(8, y, f + ': Quick fox 0123')
        y -= 13
    c.setFont('Symbol', 12)
    c.drawString(8, y, 'abgdpSW')
    c.setFont('ZapfDingbats', 12)
    c.drawString(100, y, '3456nuv')
    c.save()


def ttf():
    pdfmetrics.registerFont(TTFont('DejaVu', FONTS + '/truetype/dejavu/DejaVuSans.ttf'))
    pdfmetrics.registerFont(TTFont('LibSerif', FONTS + '/truetype/liberation/LiberationSerif-Regular.ttf'))
    c = canvas.Canvas(path('ttf.pdf'), pagesize=(220, 110), invariant=1, pageCompression=1)
    c.setFont('DejaVu', 14)
    c.drawString(8, 85, 'Hello, Wörld! fij Ωπ')
    c.setFont('LibSerif', 18)
    c.drawString(8, 55, 'Serif Text 2.5%')
    c.setFont('DejaVu', 7)
    c.drawString(8, 35, 'small print at seven points, mostly legible')
    c.saveState()
    c.translate(150, 15)
    c.rotate(25)
    c.setFillColorRGB(0.8, 0.1, 0.1)
    c.setFont('LibSerif', 16)
    c.drawString(0, 0, 'Rotated')
    c.restoreState()
    c.save()


def cairo_fonts():
    surf = cairo.PDFSurface(path('cairo.pdf'), 220, 110)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(0, 0, 0)
    y = 25
    for family, slant, weight, size in [('Nimbus Sans', 0, 0, 14), ('Nimbus Roman', 1, 0, 14),
                                        ('DejaVu Serif', 0, 1, 13), ('Liberation Mono', 0, 0, 12),
                                        ('C059', 0, 0, 14)]:
        ctx.select_font_face(family, slant, weight)
        ctx.set_font_size(size)
        ctx.move_to(8, y)
        ctx.show_text('%s: glyphs 123' % family)
        y += 20
    surf.finish()


def modes():
    c = canvas.Canvas(path('modes.pdf'), pagesize=(300, 170), invariant=1, pageCompression=1)
    c.setLineWidth(0.6)
    c.setStrokeColorRGB(0.1, 0.2, 0.8)
    c.setFillColorRGB(0.9, 0.4, 0.1)
    for mode in range(8):
        x = 8 + (mode % 4) * 72
        y = 120 - (mode // 4) * 70
        c.saveState()
        t = c.beginText(x, y)
        t.setFont('Helvetica-Bold', 30)
        t.setTextRenderMode(mode)
        t.textOut('Ag')
        c.drawText(t)
        if mode >= 4:
            # Bars through the clip: only the glyph shapes show them.
            c.setFillColorRGB(0.1, 0.6, 0.2)
            for i in range(0, 60, 4):
                c.rect(x - 2 + i, y - 10, 2, 45, stroke=0, fill=1)
        c.restoreState()
    c.save()


def type3():
    # Two glyphs: a (square with a hole, d1) and b (triangle, d0 with colour).
    objs = []
    a = b'0 0 0 -10 100 100 d1 0 0 m 100 0 l 100 100 l 0 100 l h 30 30 m 30 70 l 70 70 l 70 30 l h f'
    bb = b'120 0 d0 1 0 0 rg 0 0 m 110 0 l 55 100 l h f'
    objs.append(b'<< /Type /Catalog /Pages 2 0 R >>')
    objs.append(b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
    objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /T3 5 0 R >> >> '
                b'/Contents 4 0 R >>')
    content = (b'0 0 1 rg BT /T3 24 Tf 10 60 Td (abab) Tj ET '
               b'BT /T3 10 Tf 1 0 0 1 120 60 Tm (aabb) Tj ET '
               b'q 0.7 0.7 -0.7 0.7 60 10 cm BT /T3 20 Tf 0 0 Td (ba) Tj ET Q')
    objs.append(b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream')
    objs.append(b'<< /Type /Font /Subtype /Type3 /FontBBox [0 -10 120 100] /FontMatrix [0.01 0 0 0.01 0 0] '
                b'/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> '
                b'/FirstChar 97 /LastChar 98 /Widths [110 120] >>')
    for s in (a, bb):
        objs.append(b'<< /Length %d >>\nstream\n' % len(s) + s + b'\nendstream')
    write_pdf('type3.pdf', objs)


def write_pdf(name, objs):
    open(path(name), 'wb').write(numbered_document(objs))


def stream(data, extra=b''):
    return b'<< /Length %d %s>>\nstream\n' % (len(data), extra) + data + b'\nendstream'


def cid():
    text = 'CID Glyphs: Ωμέγα 42'
    opts = subset.Options()
    opts.retain_gids = False
    opts.notdef_outline = True
    opts.name_IDs = []
    opts.layout_features = []
    opts.hinting = False
    font = FTFont(FONTS + '/truetype/dejavu/DejaVuSans.ttf')
    sub = subset.Subsetter(opts)
    sub.populate(text=text)
    sub.subset(font)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    buf = io.BytesIO()
    font.save(buf)
    prog = buf.getvalue()
    gids = [order.index(cmap[ord(ch)]) for ch in text]
    hexs = ''.join('%04x' % g for g in gids).encode()
    upm = font['head'].unitsPerEm
    widths = b' '.join(b'%d [%d]' % (g, round(font['hmtx'][order[g]][0] * 1000 / upm)) for g in sorted(set(gids)))
    content = (b'BT /F0 16 Tf 8 60 Td <' + hexs + b'> Tj ET '
               b'q 0.9 0.3 -0.3 0.9 30 8 cm 0.2 0.2 0.7 rg BT /F0 12 Tf 0 0 Td <' + hexs + b'> Tj ET Q')
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 90] /Resources << /Font << /F0 5 0 R >> >> '
        b'/Contents 4 0 R >>',
        stream(content),
        b'<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSub /Encoding /Identity-H /DescendantFonts [6 0 R] >>',
        b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSub /CIDSystemInfo << /Registry (Adobe) '
        b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 /W [' + widths + b'] '
        b'/CIDToGIDMap /Identity >>',
        b'<< /Type /FontDescriptor /FontName /DejaVuSub /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 '
        b'/Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>',
        stream(prog, b'/Length1 %d ' % len(prog)),
    ]
    write_pdf('cid.pdf', objs)


def pattern_text():
    # Page 1, 320 x 180, "HI" in Helvetica-Bold 60 in seven cells (75 pt
    # apart, baselines 100 and 20):
    #   A tiling pattern of red and blue stripes, mode 0
    #   B axial shading pattern orange to purple, mode 0
    #   C the stripes in mode 4, then green over the upper part of the cell
    #     (the text clip shows it only inside the glyphs)
    #   G an uncoloured tiling pattern given (0.1 0.5 0.9), mode 0
    #   D the stripes as the stroke (width 3), mode 1
    #   E the shading as the fill, stroked black (width 1.5), mode 2
    #   F the stripes in mode 3: nothing
    #   T two Type 3 glyphs (d1, a square with a hole) filled with the stripes
    # Page 2 draws A, B, C, G, E and T filled black and D stroked black.
    def cell_text(i, row, ops):
        x, y = 10 + 75 * i, (100, 20)[row]
        return b'BT /F1 60 Tf %d %d Td %s (HI) Tj ET\n' % (x, y, ops)

    page1 = (b'/Pattern cs /Pattern CS\n' +
             cell_text(0, 0, b'/Stripes scn') +
             cell_text(1, 0, b'/Shade scn') +
             b'q ' + cell_text(2, 0, b'4 Tr /Stripes scn') +
             b'0 0.6 0 rg 155 125 80 40 re f Q\n' +
             b'/UCs cs ' + cell_text(3, 0, b'0.1 0.5 0.9 /Plain scn') +
             b'/Pattern cs\n' +
             cell_text(0, 1, b'1 Tr 3 w /Stripes SCN') +
             cell_text(1, 1, b'2 Tr 1.5 w 0 G /Shade scn') +
             cell_text(2, 1, b'3 Tr /Stripes scn') +
             b'0 Tr BT /T3 30 Tf 235 20 Td (aa) Tj ET\n')
    page2 = (b'0 g 0 G\n' + b''.join(cell_text(i, 0, b'') for i in range(4)) +
             cell_text(0, 1, b'1 Tr 3 w') + cell_text(1, 1, b'0 Tr') +
             b'BT /T3 30 Tf 235 20 Td (aa) Tj ET\n')
    stripes = b'1 0 0 rg 0 0 3 6 re f 0 0 1 rg 3 0 3 6 re f'
    plain = b'0 0 6 6 re f'
    resources = (b'<< /Font << /F1 5 0 R /T3 12 0 R >> /ColorSpace << /UCs [/Pattern /DeviceRGB] >> '
                 b'/Pattern << /Stripes 6 0 R /Shade 7 0 R /Plain 9 0 R >> >>')
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 180] /Resources ' + resources +
        b' /Contents 4 0 R >>',
        stream(page1),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>',
        stream(stripes, b'/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 6 6] '
                        b'/XStep 6 /YStep 6 /Resources << >> '),
        b'<< /Type /Pattern /PatternType 2 /Shading 8 0 R /Matrix [1 0 0 1 85 0] >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 60 0] /Extend [true true] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0.6 0 0.8] /N 1 >> >>',
        stream(plain, b'/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 6 6] '
                      b'/XStep 6 /YStep 6 /Resources << >> '),
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 180] /Resources ' + resources +
        b' /Contents 11 0 R >>',
        stream(page2),
        b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] '
        b'/CharProcs << /a 13 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> '
        b'/FirstChar 97 /LastChar 97 /Widths [110] >>',
        stream(b'110 0 0 0 100 100 d1 0 0 m 100 0 l 100 100 l 0 100 l h 30 30 m 30 70 l 70 70 l 70 30 l h f'),
    ]
    write_pdf('pattern_text.pdf', objs)


def pattern_cell_text():
    # The cells' own text object must leave the page's text matrix, line
    # matrix and font alone: the black "H" follows the pattern "HI" by its
    # advance, the black "HI" below it by Td from the line's start.
    def page(first):
        return (b'BT /F1 60 Tf 10 100 Td ' + first + b' (HI) Tj 0 Tr 0 g (H) Tj 0 -70 Td (HI) Tj ET\n')
    cell = b'BT /F2 5 Tf 1 0 0 1 0.5 1.5 Tm (ab) Tj ET'
    resources = (b'<< /Font << /F1 5 0 R >> /Pattern << /Cells 6 0 R >> >>')
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 180] /Resources ' + resources +
        b' /Contents 4 0 R >>',
        stream(page(b'/Pattern cs /Cells scn')),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>',
        stream(cell, b'/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 8] '
                     b'/XStep 12 /YStep 8 /Resources << /Font << /F2 5 0 R >> >> '),
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 180] /Resources ' + resources +
        b' /Contents 8 0 R >>',
        stream(page(b'3 Tr')),
    ]
    write_pdf('pattern_cell_text.pdf', objs)


def softmask_text():
    # The mask's group shows text of its own; the page's text goes on after
    # the gs as if the mask had none (white around the group's text).
    def page(gs):
        return b'BT /F1 60 Tf 10 100 Td (H) Tj ' + gs + b' (I) Tj 0 -70 Td (HI) Tj ET\n'
    group = b'1 g 0 0 200 180 re f 0 g BT /F1 5 Tf 1 0 0 1 150 10 Tm (ab) Tj ET'
    resources = (b'<< /Font << /F1 5 0 R >> /ExtGState << /GS1 << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>')
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 180] /Resources ' + resources +
        b' /Contents 4 0 R >>',
        stream(page(b'/GS1 gs')),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>',
        stream(group, b'/Type /XObject /Subtype /Form /BBox [0 0 200 180] '
                      b'/Group << /S /Transparency /CS /DeviceGray >> /Resources << /Font << /F1 5 0 R >> >> '),
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 180] /Resources ' + resources +
        b' /Contents 8 0 R >>',
        stream(page(b'')),
    ]
    write_pdf('softmask_text.pdf', objs)


def bench_pattern_text():
    # Six lines of Times-Bold 64 filled with hatching in 2 x 4 point cells:
    # some twenty thousand cells, each clipped by the glyph outlines.
    lines = b''.join(b'BT /F1 64 Tf 30 %d Td (Hatched %d) Tj ET\n' % (740 - 120 * i, i) for i in range(6))
    content = b'/Pattern cs /H scn\n' + lines
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> '
        b'/Pattern << /H 6 0 R >> >> /Contents 4 0 R >>',
        stream(content),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>',
        stream(b'0.2 0.3 0.7 RG 0.4 w 0 0 m 2 4 l S',
               b'/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [-1 -1 3 5] '
               b'/XStep 2 /YStep 4 /Matrix [0.7 0.7 -0.7 0.7 0 0] /Resources << >> '),
    ]
    write_pdf('bench-pattern-text.pdf', objs)


def badfont():
    # A TrueType, a Type 1 and a CFF program of junk bytes, each shown once.
    junk = bytes(range(256)) * 4
    content = b'BT /A 12 Tf 10 10 Td (abc) Tj /B 12 Tf (abc) Tj /C 12 Tf (abc) Tj ET'
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Resources << /Font << /A 5 0 R /B 7 0 R /C 9 0 R >> >> '
        b'/Contents 4 0 R >>',
        stream(content),
        b'<< /Type /Font /Subtype /TrueType /BaseFont /JunkA /FirstChar 97 /LastChar 99 /Widths [500 500 500] '
        b'/FontDescriptor 6 0 R >>',
        b'<< /Type /FontDescriptor /FontName /JunkA /Flags 32 /FontBBox [0 0 1000 1000] /FontFile2 11 0 R >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /JunkB /FirstChar 97 /LastChar 99 /Widths [500 500 500] '
        b'/FontDescriptor 8 0 R >>',
        b'<< /Type /FontDescriptor /FontName /JunkB /Flags 32 /FontBBox [0 0 1000 1000] /FontFile 11 0 R >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /JunkC /FirstChar 97 /LastChar 99 /Widths [500 500 500] '
        b'/FontDescriptor 10 0 R >>',
        b'<< /Type /FontDescriptor /FontName /JunkC /Flags 32 /FontBBox [0 0 1000 1000] /FontFile3 12 0 R >>',
        stream(junk),
        stream(junk, b'/Subtype /Type1C '),
    ]
    write_pdf('badfont.pdf', objs)


def bench_text():
    words = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore '
             'et dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris').split()
    c = canvas.Canvas(path('bench-text.pdf'), pagesize=(595, 842), invariant=1, pageCompression=1)
    k = 0
    for page, (font, size) in enumerate([('Times-Roman', 9), ('DejaVu', 8), ('Courier', 7), ('Times-Roman', 9)]):
        c.setFont(font, size)
        y = 800
        while y > 40:
            line = []
            while len(' '.join(line)) < (95 if size > 7 else 120):
                line.append(words[k % len(words)])
                k += 7
            c.drawString(40, y, ' '.join(line))
            y -= size * 1.25
        c.showPage()
    c.save()


def cjk():
    # A Chinese page: the first page of zhmetrics-uptex's font test (TeX
    # Live documentation, from the corpus that tools/corpus/gather.py
    # fetches), four embedded CID-keyed CFF subsets (Fandol) in Identity-H.
    # Without the corpus the checked-in copy stays.
    cache = os.environ.get('PG_CORPUS_CACHE', '/work/corpus-cache')
    src = os.path.join(cache, 'pdf', 'texlive-lang-chinese__usr_share_doc_texlive-doc_fonts_zhmetrics-uptex_'
                       'upzhfandolfonts-test.pdf')
    if os.path.exists(src):
        subprocess.check_call(['qpdf', '--deterministic-id', '--empty', '--pages', src, '1', '--', path('cjk.pdf')])


def references():
    for name, dpis in [('base14', (72, 150, 300)), ('ttf', (72, 150, 300)), ('cairo', (72, 150, 300)),
                       ('modes', (72, 150, 300)), ('type3', (72, 150, 300)), ('cid', (72, 150, 300)),
                       ('cjk', (72, 150)), ('pattern_text', (72, 150))]:
        for dpi in dpis:
            subprocess.check_call(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-o',
                                   path('%s-%d.png' % (name, dpi)), path(name + '.pdf'), '1'])


if __name__ == '__main__':
    base14()
    ttf()
    cairo_fonts()
    modes()
    type3()
    cid()
    badfont()
    bench_text()
    cjk()
    pattern_text()
    pattern_cell_text()
    softmask_text()
    bench_pattern_text()
    if '--no-references' not in sys.argv:
        references()
