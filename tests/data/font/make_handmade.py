#!/usr/bin/python3
"""A hand-made PDF (tools/pdfgen) with an Identity-H and an Identity-V font
over an embedded TrueType program (tt-unicode.ttf, made by
make_fixtures.py) with a CIDToGIDMap, a Type 0 font over a bare CID-keyed
CFF program (FontFile3 /CIDFontType0C: ../fontfile/tiny-cid.cff, whose CIDs
are 0, 1, 2, 5, 7 and 300), and a Type 3 font; handmade.txt is
what was placed (see make_pdfs.py for the record format), worked out here
from the widths written into the file.

Usage: /usr/bin/python3 tests/data/font/make_handmade.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402

W = {1: 520, 2: 530}          # horizontal widths by CID
W2 = {1: (-1000, 260, 880)}   # vertical metrics by CID; CID 2 takes DW2
DW2 = (880, -900)
T3W = {97: 600, 98: 700}
CW = {1: 610, 5: 620, 300: 630}  # widths of the CFF font by CID


def main():
    ttf = open(os.path.join(HERE, 'tt-unicode.ttf'), 'rb').read()
    cff = open(os.path.join(HERE, '..', 'fontfile', 'tiny-cid.cff'), 'rb').read()
    b = PdfBuilder().header("1.7")
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
             "/Resources << /Font << /H 10 0 R /V 11 0 R /T3 12 0 R /C 20 0 R >> >> >>")
    content = (b"BT /H 20 Tf 20 250 Td <00010002> Tj ET\n"
               b"BT /V 20 Tf 200 250 Td <00010002> Tj ET\n"
               b"BT /T3 10 Tf 20 100 Td (ab) Tj ET\n"
               b"BT /C 20 Tf 20 50 Td <00010005012C> Tj ET\n")
    b.stream(4, "", content, flate=True)
    desc = ("<< /Subtype /CIDFontType2 /BaseFont /TtUni /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
            "/Supplement 0 >> /FontDescriptor 13 0 R /CIDToGIDMap 14 0 R /DW 1000 /W [1 [%d %d]] "
            "/DW2 [%d %d] /W2 [1 [%d %d %d]] >>" % (W[1], W[2], DW2[0], DW2[1], *W2[1]))
    b.obj(10, "<< /Type /Font /Subtype /Type0 /BaseFont /TtUni /Encoding /Identity-H "
              "/DescendantFonts [15 0 R] /ToUnicode 16 0 R >>")
    b.obj(11, "<< /Type /Font /Subtype /Type0 /BaseFont /TtUni /Encoding /Identity-V "
              "/DescendantFonts [15 0 R] /ToUnicode 16 0 R >>")
    b.obj(12, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/FirstChar 97 /LastChar 98 /Widths [%d %d] /Encoding << /Differences [97 /a /b] >> "
              "/CharProcs << /a 17 0 R /b 18 0 R >> >>" % (T3W[97], T3W[98]))
    b.obj(13, "<< /Type /FontDescriptor /FontName /TtUni /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 19 0 R >>")
    # CID 1 -> glyph 2 (A), CID 2 -> glyph 3 (eacute)
    b.stream(14, "", bytes([0, 0, 0, 2, 0, 3]))
    b.obj(15, desc)
    b.stream(16, "", b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                     b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
                     b"2 beginbfchar <0001> <0041> <0002> <00E9> endbfchar endcmap "
                     b"CMapName currentdict /CMap defineresource pop end end")
    b.stream(17, "", b"600 0 d0 0 0 500 500 re f")
    b.stream(18, "", b"700 0 0 0 600 600 d1 0 0 m 600 600 l S")
    b.stream(19, "/Length1 %d" % len(ttf), ttf, flate=True)
    b.obj(20, "<< /Type /Font /Subtype /Type0 /BaseFont /TinyCID /Encoding /Identity-H "
              "/DescendantFonts [21 0 R] /ToUnicode 23 0 R >>")
    b.obj(21, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /TinyCID /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 22 0 R /DW 1000 "
              "/W [1 [%d] 5 [%d] 300 [%d]] >>" % (CW[1], CW[5], CW[300]))
    b.obj(22, "<< /Type /FontDescriptor /FontName /TinyCID /Flags 4 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 24 0 R >>")
    b.stream(23, "", b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                     b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
                     b"3 beginbfchar <0001> <0078> <0005> <0079> <012C> <007A> endbfchar endcmap "
                     b"CMapName currentdict /CMap defineresource pop end end")
    b.stream(24, "/Subtype /CIDFontType0C", cff, flate=True)
    b.xref().trailer("/Root 1 0 R").startxref()
    open(os.path.join(HERE, 'handmade.pdf'), 'wb').write(bytes(b.out))

    v_adv = -W2[1][0] * 0.001 * 20 + -DW2[1] * 0.001 * 20
    with open(os.path.join(HERE, 'handmade.txt'), 'w') as out:
        for x, y, adv, text in [(20, 250, (W[1] + W[2]) * 0.001 * 20, 'A\u00e9'),
                                (200, 250, v_adv, 'A\u00e9'),
                                (20, 100, (T3W[97] + T3W[98]) * 0.001 * 10, 'ab'),
                                (20, 50, (CW[1] + CW[5] + CW[300]) * 0.001 * 20, 'xyz')]:
            out.write('1 %.4f %.4f %.4f %s\n' % (x, y, adv, text.encode('utf-8').hex()))


if __name__ == '__main__':
    main()
