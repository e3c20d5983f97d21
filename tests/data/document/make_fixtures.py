#!/usr/bin/python3
"""Document-level fixtures: page trees, boxes, labels, destinations, optional
content, outlines and open actions, written byte by byte with pdfgen.
Writes beside this script."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def document(pages, catalog_extra="", pages_extra="", extra_objects=(), header=True):
    """pages: list of page dictionary insides (without /Type and /Parent).
    Objects: 1 catalog, 2 page tree, 3.. pages, then extra_objects as
    (number, body) pairs."""
    b = PdfBuilder()
    if header:
        b.header("1.6")
    first = 3
    kids = " ".join("%d 0 R" % (first + i) for i in range(len(pages)))
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog_extra)
    b.obj(2, "<< /Type /Pages /Kids [%s] /Count %d %s >>" % (kids, len(pages), pages_extra))
    for i, body in enumerate(pages):
        b.obj(first + i, "<< /Type /Page /Parent 2 0 R %s >>" % body)
    for num, body in extra_objects:
        b.obj(num, body)
    b.xref().trailer("/Root 1 0 R").startxref()
    return b.data()


plain = ["/MediaBox [0 0 612 792]"] * 3

write("labels.pdf", document(["" for _ in range(6)],
      "/PageLabels << /Nums [0 << /S /r >> 4 << /S /D /St 1 >>] >>"))
write("letters.pdf", document(["" for _ in range(27)], "/PageLabels << /Nums [0 << /S /A >>] >>"))
write("prefix.pdf", document([""] * 2, "/PageLabels << /Nums [0 << /S /D /P (Ch-) >>] >>"))
write("huge-label.pdf", document([""] * 2,
      "/PageLabels << /Nums [0 << /S /R /St 2147483647 >>] >>"))
# Prefixes as text strings: UTF-16BE after FE FF (as LaTeX writes them),
# PDFDocEncoding beyond ASCII, and plain ASCII. Pages 1 to 14:
# "1", "10", "A-1", "A-2", an empty UTF-16 prefix, "été" in UTF-16 and in
# PDFDocEncoding, bullet and euro (PDFDocEncoding 80 and A0), CJK and a
# digit, a character beyond 16 bits, an odd last byte, an undefined
# PDFDocEncoding byte, a breve (18) before roman numerals, plain ASCII.
write("text-labels.pdf", document([""] * 14, "/PageLabels << /Nums ["
      "0 << /P <feff0031> >> 1 << /P <feff00310030> >> 2 << /S /D /P <feff0041002d> >> "
      "4 << /P <feff> >> 5 << /P <feff00e9007400e9> >> 6 << /P (\\351t\\351) >> "
      "7 << /P <80a0> >> 8 << /P <feff4e2d0031> >> 9 << /P <feffd83dde00> >> "
      "10 << /P <feff003100> >> 11 << /P <9f41> >> 12 << /S /r /P (x\\030) >> "
      "13 << /S /D /P (plain) >>] >>"))

# Boxes and rotation: page 1 nothing; 2 CropBox beyond MediaBox; 3 MediaBox
# upside down; 4 Rotate -90; 5 Rotate 450; 6 Rotate -2147483648; 7 inherits.
write("boxes.pdf", document([
    "",
    "/MediaBox [0 0 200 300] /CropBox [-10 -10 500 500]",
    "/MediaBox [612 792 0 0]",
    "/Rotate -90",
    "/Rotate 450",
    "/Rotate -2147483648",
    "",
], pages_extra="/Rotate 180 /MediaBox [0 0 100 100]"))

# A Pages node that lists itself among its kids, and a loop further down.
b = PdfBuilder().header()
b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
b.obj(2, "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 2 >>")
b.obj(3, "<< /Type /Page /Parent 2 0 R >>")
b.obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 4 0 R 2 0 R] /Count 1 >>")
b.obj(5, "<< /Type /Page /Parent 4 0 R >>")
b.xref().trailer("/Root 1 0 R").startxref()
write("page-loop.pdf", b.data())

# Optional content: one group's view state is off.
write("ocg.pdf", document(plain[:1],
      "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /ON [5 0 R] >> >>",
      extra_objects=[(5, "<< /Type /OCG /Name (on) /Usage << /View << /ViewState /ON >> >> >>"),
                     (6, "<< /Type /OCG /Name (off) /Usage << /View << /ViewState /OFF >> >> >>")]))

# Named destinations in both places (the dictionary wins), in a name tree
# with kids and limits, and a name tree whose kid points back at itself.
write("dests.pdf", document(plain,
      "/Dests << /a [3 0 R /Fit] >> /Names << /Dests 7 0 R >> "
      "/OpenAction [4 0 R /XYZ null 700 0] /URI << /Base (http://example.invalid/) >>",
      extra_objects=[(7, "<< /Kids [8 0 R 9 0 R 7 0 R] >>"),
                     (8, "<< /Limits [(a) (c)] /Names [(a) [5 0 R /Fit] (b) << /D [4 0 R /FitH 300] >> "
                         "(c) [5 0 R /Bogus]] >>"),
                     (9, "<< /Limits [(d) (z)] /Kids [9 0 R] >>")]))

# Outline: UTF-16 and PDFDocEncoding titles, a Next that loops back to the
# first entry, open and closed entries, Dest and A actions.
write("outline.pdf", document(plain,
      "/Outlines 10 0 R /OpenAction << /S /URI /URI (http://example.invalid/x) >>",
      extra_objects=[
          (10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>"),
          (11, "<< /Title <FEFF00410042> /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] "
               "/First 14 0 R /Last 14 0 R /Count 1 >>"),
          (12, "<< /Title <80A009> /Parent 10 0 R /Next 11 0 R /A << /S /GoTo /D [4 0 R /Fit] >> >>"),
          (13, "<< /Title (never reached) /Parent 10 0 R >>"),
          (14, "<< /Title (child) /Parent 11 0 R /Count -3 /A << /S /Named /N /NextPage >> >>"),
      ]))

# A sound file without the %PDF- header; a catalog that is no dictionary;
# a page tree without Kids; a page whose Contents is a number.
write("no-header.pdf", document(plain[:1], header=False))
b = PdfBuilder().header()
b.obj(1, "[/not a catalog]")
b.xref().trailer("/Root 1 0 R").startxref()
write("bad-catalog.pdf", b.data())
b = PdfBuilder().header()
b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
b.obj(2, "<< /Type /Pages /Kids 5 /Count 1 >>")
b.xref().trailer("/Root 1 0 R").startxref()
write("no-kids.pdf", b.data())
write("bad-contents.pdf", document(["/Contents 42"]))

# Page-tree nodes told apart by what they hold rather than by Type: a node
# without Type (it has Kids), a page typed as Pages (Contents, no Kids), an
# untyped page (MediaBox only), a sound page, a dictionary that is neither
# (skipped), and kids whose objects are missing (skipped).
b = PdfBuilder().header()
b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
b.obj(2, "<< /Type /Pages /Kids [3 0 R 40 0 R 9 0 R 8 0 R 41 0 R] /Count 5 /MediaBox [0 0 612 792] >>")
b.obj(3, "<< /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>")
b.obj(4, "<< /Type /Pages /Parent 3 0 R /MediaBox [0 0 100 200] /Contents 7 0 R >>")
b.obj(5, "<< /Parent 3 0 R /MediaBox [0 0 300 150] >>")
b.obj(6, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 250 250] >>")
b.stream(7, "", "0 0 m 10 10 l S")
b.obj(8, "<< /Type /Page /Parent 2 0 R >>")
b.obj(9, "<< /Parent 2 0 R /Foo 1 >>")
b.xref().trailer("/Root 1 0 R").startxref()
write("page-types.pdf", b.data())
