#!/usr/bin/python3
"""One page of text in COUNT Type 0 fonts whose encoding is the given CMap
file, each embedded as a CMap stream object of its own, so that a reader
has to parse the CMap itself COUNT times (a built-in copy of a named CMap
would not be parsed). With "Identity-H" in place of a file the fonts use
that predefined encoding: the same page without a CMap to read, the fixed
cost of the rest.

Usage: make-cmap-pdf.py CMAP-FILE|Identity-H HEX-CODES COUNT OUT.pdf
"""
import os
import re
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402


def main():
    cmap_path, codes, count, out_path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    objs = []  # bodies of objects 1..n

    def add(body):
        objs.append(body)
        return len(objs)

    def stream(dict_entries, data):
        z = zlib.compress(data, 9)
        return (b"<< " + dict_entries + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(z) + z +
                b"\nendstream")

    if cmap_path == "Identity-H":
        registry, ordering, supplement = b"Adobe", b"Identity", 0
    else:
        text = open(cmap_path, "rb").read()
        name = re.search(rb"/CMapName\s*/(\S+)\s+def", text).group(1)
        registry = re.search(rb"/Registry\s*\((.*?)\)", text).group(1)
        ordering = re.search(rb"/Ordering\s*\((.*?)\)", text).group(1)
        supplement = int(re.search(rb"/Supplement\s*(\d+)", text).group(1))
    info = b"<< /Registry (%s) /Ordering (%s) /Supplement %d >>" % (registry, ordering, supplement)
    descriptor = add(b"<< /Type /FontDescriptor /FontName /CMapBench /Flags 4 /FontBBox [0 -200 1000 900] "
                     b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>")
    fonts = []
    for _ in range(count):
        if cmap_path == "Identity-H":
            encoding = b"/Identity-H"
        else:
            encoding = b"%d 0 R" % add(stream(b"/Type /CMap /CMapName /" + name + b" /CIDSystemInfo " + info, text))
        cid_font = add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CMapBench /CIDSystemInfo " + info +
                       b" /FontDescriptor %d 0 R /DW 1000 >>" % descriptor)
        fonts.append(add(b"<< /Type /Font /Subtype /Type0 /BaseFont /CMapBench /Encoding " + encoding +
                         b" /DescendantFonts [%d 0 R] >>" % cid_font))
    shows = b"".join(b"/F%d 4 Tf 0 -4 Td <%s> Tj\n" % (i + 1, codes.encode()) for i in range(count))
    content = add(stream(b"", b"BT 10 190 Td\n" + shows + b"ET\n"))
    font_dict = b" ".join(b"/F%d %d 0 R" % (i + 1, f) for i, f in enumerate(fonts))
    pages = len(objs) + 2
    page = add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
               b"/Resources << /Font << " % (pages, content) + font_dict + b" >> >> >>")
    add(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page)
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)

    open(out_path, "wb").write(numbered_document(objs, trailer="/Root %d 0 R" % catalog, version="1.5", binary=True))


main()
