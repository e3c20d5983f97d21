#!/usr/bin/python3
"""Writes the document-properties fixtures:
props-plain.pdf: an information dictionary (every field, dates), two pages
(page 1 612 x 792); page 1 an embedded subset TrueType font ABCDEF+Arial
(WinAnsiEncoding), page 2 the standard Helvetica (not embedded) and a
subset font that is not embedded (GHIJKL+Sub);
props-rc4-40.pdf, props-aes-128.pdf, props-noprint.pdf: the same encrypted
by qpdf with an empty user password (they open without a prompt): 40-bit
RC4, 128-bit AES, and 128-bit RC4 without printing;
many-fonts.pdf: 400 small pages, each with four fonts of names of its own
(1,600 fonts in all, in object streams, one shared embedded TrueType program), for closing the
fonts page while it fills.

Run from anywhere: /usr/bin/python3 tests/data/properties/make-properties.py
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402

TTF = open(os.path.join(HERE, "..", "font", "tt-unicode.ttf"), "rb").read()


def truetype(base, descriptor):
    return ("<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar 65 /LastChar 65 /Widths [600] "
            "/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (base, descriptor))


def descriptor(name, file_obj):
    return ("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % (name, file_obj))


def plain():
    objs, streams = {}, {}
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> "
               "/Contents 20 0 R >>")
    objs[4] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
               "/Resources << /Font << /F2 12 0 R /F3 13 0 R >> >> /Contents 21 0 R >>")
    objs[10] = truetype("ABCDEF+Arial", 11)
    objs[11] = descriptor("ABCDEF+Arial", 14)
    objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    objs[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /GHIJKL+Sub /FirstChar 65 /LastChar 65 /Widths [600] >>"
    streams[14] = ("/Length1 %d " % len(TTF), TTF)
    streams[20] = ("", b"BT /F1 24 Tf 72 700 Td (AAA) Tj ET")
    streams[21] = ("", b"BT /F2 12 Tf 10 150 Td (Hello) Tj /F3 12 Tf (A) Tj ET")
    objs[30] = ("<< /Title (Properties Test) /Author (Pindle Tester) /Subject (Fonts and security) "
                "/Keywords (pdf, fonts) /Creator (make-properties.py) /Producer (pdfgen) "
                "/CreationDate (D:20261213101500) /ModDate (D:20261213111600) >>")
    return numbered_document(objs, streams, trailer="/Root 1 0 R /Info 30 0 R")


def many_fonts(pages=400, per_page=4):
    objs, streams = {}, {}
    first_page = 10
    kids = " ".join("%d 0 R" % (first_page + 3 * i) for i in range(pages))
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)
    streams[3] = ("/Length1 %d " % len(TTF), TTF)
    font_obj = first_page + 3 * pages
    for i in range(pages):
        page, content, fonts = first_page + 3 * i, first_page + 3 * i + 1, first_page + 3 * i + 2
        names = []
        for k in range(per_page):
            n = i * per_page + k
            name = "%s+Font%04d" % ("ABCDEF" if n % 2 else "GHIJKL", n)
            objs[font_obj] = truetype(name, font_obj + 1)
            objs[font_obj + 1] = descriptor(name, 3)
            names.append("/F%d %d 0 R" % (k, font_obj))
            font_obj += 2
        objs[fonts] = "<< /Font << %s >> >>" % " ".join(names)
        objs[page] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources %d 0 R /Contents %d 0 R >>"
                      % (fonts, content))
        text = b"BT " + b" ".join(b"/F%d 10 Tf 10 %d Td (A) Tj" % (k, 10) for k in range(per_page)) + b" ET"
        streams[content] = ("", text)
    objs[font_obj] = "<< /Title (Many fonts) >>"
    return numbered_document(objs, streams, trailer="/Root 1 0 R /Info %d 0 R" % font_obj)


def main():
    base = os.path.join(HERE, "props-plain.pdf")
    with open(base, "wb") as f:
        f.write(plain())
    for name, args in (("props-rc4-40", ["40"]), ("props-aes-128", ["128", "--use-aes=y"]),
                       ("props-noprint", ["128", "--use-aes=n", "--print=none"])):
        subprocess.run(["qpdf", "--allow-weak-crypto", "--static-id", "--object-streams=disable",
                        "--encrypt", "", "owner"] + args + ["--", base, os.path.join(HERE, name + ".pdf")], check=True)
    # Object streams keep the many font dictionaries small on disk.
    loose = os.path.join(HERE, "many-fonts-loose.pdf")
    with open(loose, "wb") as f:
        f.write(many_fonts())
    subprocess.run(["qpdf", "--static-id", "--object-streams=generate", "--compress-streams=y", loose,
                    os.path.join(HERE, "many-fonts.pdf")], check=True)
    os.remove(loose)


main()
