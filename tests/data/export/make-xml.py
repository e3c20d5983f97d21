#!/usr/bin/python3
"""Writes xml.pdf for the XML export: one page 200 x 100 points with
- a text line "a<b" and "cd" in Helvetica 10 (WinAnsi) at y 80, then "Big"
  in Helvetica 14 and a line with e-acute in Helvetica 10;
- "A" in an embedded Type 1C font ABCDEF+Sample (its program is the CFF
  table of a font made here);
- a red stroke of width 2 and a blue filled rectangle;
- a 10 x 10 RGB image (pixel (i, j) = (25 i, 25 j, 128)) drawn upright into
  20 x 20 points at (100, 10);
- an 8 x 8 checkerboard stencil mask in green drawn into 16 x 16 points at
  (150, 10);
and an Info dictionary whose Title holds markup characters and a byte above
0x7f. Page 2 draws the image turned by 90 degrees into 20 x 20 points at
(120, 30), a copy of it sheared, and a 2 x 2 inline image, then a text line
"after". Page 3's compressed content draws two 1 x 1 inline images, red at
(20, 20) and blue at (60, 20), each into 10 x 10 points.

Run from anywhere: /usr/bin/python3 tests/data/export/make-xml.py
"""
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402
from sample_cff import cff_program  # noqa: E402

cff = cff_program()
with open(os.path.join(HERE, "xml-font.cff"), "wb") as f:
    f.write(cff)

image = bytes(v for j in range(10) for i in range(10) for v in (25 * i, 25 * j, 128))
mask = bytes(0x55 if r % 2 else 0xAA for r in range(8))
content = (b"BT /F1 10 Tf 10 80 Td (a<b) Tj 30 0 Td (cd) Tj ET\n"
           b"BT /F1 14 Tf 10 60 Td (Big) Tj ET\n"
           b"BT /F1 10 Tf 10 45 Td (caf\\351) Tj ET\n"
           b"BT /F2 10 Tf 120 80 Td (A) Tj ET\n"
           b"1 0 0 RG 2 w 10 10 m 50 10 l S\n"
           b"0 0 1 rg 60 10 20 20 re f\n"
           b"q 20 0 0 20 100 10 cm /Im1 Do Q\n"
           b"0 1 0 rg q 16 0 0 16 150 10 cm /Im2 Do Q\n")
page2 = (b"q 0 20 -20 0 140 30 cm /Im1 Do Q\n"
         b"q 20 0 10 20 60 30 cm /Im3 Do Q\n"
         b"q 20 0 0 20 20 30 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff EI Q\n"
         b"BT /F1 10 Tf 10 80 Td (after) Tj ET\n")
objs = {
    1: "<< /Type /Catalog /Pages 2 0 R >>",
    2: "<< /Type /Pages /Kids [3 0 R 12 0 R 15 0 R] /Count 3 >>",
    3: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources "
        "<< /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Im1 9 0 R /Im2 10 0 R >> >> >>"),
    5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    6: "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sample /FirstChar 65 /LastChar 65 /Widths [600] "
       "/FontDescriptor 7 0 R >>",
    7: ("<< /Type /FontDescriptor /FontName /ABCDEF+Sample /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 8 0 R >>"),
    11: "<< /Title (Tom & Jerry <\"1\"> caf\351) /Author (A\001B) >>",
    12: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 13 0 R /Resources "
         "<< /Font << /F1 5 0 R >> /XObject << /Im1 9 0 R /Im3 14 0 R >> >> >>"),
    15: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 16 0 R >>",
}
page3 = zlib.compress(b"q 10 0 0 10 20 20 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff\x00\x00 EI Q\n"
                      b"q 10 0 0 10 60 20 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x00\x00\xff EI Q\n")
streams = {
    4: (b"", content),
    8: (b"/Subtype /Type1C ", cff),
    9: (b"/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 ", image),
    10: (b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true ", mask),
    13: (b"", page2),
    14: (b"/Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 ", image),
    16: (b"/Filter /FlateDecode ", page3),
}
with open(os.path.join(HERE, "xml.pdf"), "wb") as f:
    f.write(numbered_document(objs, streams, "/Root 1 0 R /Info 11 0 R"))
