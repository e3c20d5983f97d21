#!/usr/bin/python3
"""Damaged files a repairing reader opens: each has three pages of
different sizes (objects 1 catalog, 2 page tree, 3-5 pages, 6-8 contents)
and one fault in its cross-reference data or trailer. repair-expected.txt
holds mutool's page count and page sizes for each (the reference reader).
Writes beside this script; needs qpdf and mutool."""
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402

SIZES = ["0 0 200 100", "0 0 150 300", "0 0 400 250"]


def pages(b):
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>")
    for i, box in enumerate(SIZES):
        b.obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents %d 0 R >>" % (box, 6 + i))
    for i in range(3):
        b.stream(6 + i, "", "0 0 1 rg 10 10 %d %d re f" % (20 + i, 30 + i))
    return b


def plain():
    return pages(PdfBuilder().header("1.4"))


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


cases = {}

# Every offset of the table is off by seven bytes.
b = plain()
for n in list(b.offsets):
    off, gen = b.offsets[n]
    b.offsets[n] = (off + 7, gen)
cases["repair-wrong-offsets.pdf"] = b.xref().trailer("/Root 1 0 R").startxref().data()

# The catalog's offset is right but those of the page tree and the pages
# are off: the catalog reads, its pages do not.
b = plain()
for n in list(b.offsets):
    off, gen = b.offsets[n]
    if n != 1:
        b.offsets[n] = (off + 3, gen)
cases["repair-pages-offsets.pdf"] = b.xref().trailer("/Root 1 0 R").startxref().data()

# A table that serves the catalog and the page tree cleanly but not the
# pages: it ends before them, or lists them as free. Only the rebuild finds
# them.
b = plain()
cases["repair-pages-unlisted.pdf"] = b.xref(sections=[(0, [0, 1, 2])]).trailer("/Root 1 0 R", size=3).startxref().data()
b = plain()
b.xref_begin()
rows = [(0, 65535, "f")] + [(b.offsets[n][0], 0, "n") for n in (1, 2)] + [(0, 1, "f")] * 3
b.xref_entries(0, rows + [(b.offsets[n][0], 0, "n") for n in (6, 7, 8)])
cases["repair-pages-freed.pdf"] = b.trailer("/Root 1 0 R", size=9).startxref().data()

# The trailer dictionary is never closed.
b = plain()
b.xref()
b.raw("trailer\n<< /Size 9 /Root 1 0 R /Info [\n")
cases["repair-trailer-open.pdf"] = b.startxref().data()

# The trailer's Root names an object that does not exist.
b = plain()
cases["repair-root-missing.pdf"] = b.xref().trailer("/Root 40 0 R").startxref().data()

# The trailer is an array, and the objects are the only structure left.
b = plain()
b.xref()
b.raw("trailer\n[ /Root 1 0 R ]\n")
cases["repair-trailer-array.pdf"] = b.startxref().data()

# No table, no trailer, no startxref: only the objects.
cases["repair-objects-only.pdf"] = plain().data()

# A cross-reference stream whose field widths are not three numbers.
b = plain()
b.xref_stream(9, "/Root 1 0 R")
data = b.startxref().data()
cases["repair-xrefstm-bad-w.pdf"] = data.replace(b"/W [1 4 2]", b"/W [1 4 x]", 1)

# Object streams (the catalog and page tree inside one) and a startxref
# that points nowhere: the rebuild must read the object streams.
src = os.path.join(here, "objstm-src.tmp")
out = os.path.join(here, "objstm-out.tmp")
with open(src, "wb") as f:
    f.write(plain().xref().trailer("/Root 1 0 R").startxref().data())
subprocess.run(["qpdf", "--static-id", "--object-streams=generate", src, out], check=True)
data = open(out, "rb").read()
os.remove(out)
data = re.sub(rb"startxref\s+\d+", b"startxref\n17", data)
cases["repair-objstm.pdf"] = data

# The same, encrypted (AES-128, user password "user"; not in the table,
# which opens without passwords): the object streams can only be read once
# the password has given the file key.
subprocess.run(["qpdf", "--static-id", "--object-streams=generate", "--encrypt", "user", "owner", "128",
                "--use-aes=y", "--", src, out], check=True)
data = open(out, "rb").read()
os.remove(src)
os.remove(out)
write("repair-objstm-aes.pdf", re.sub(rb"startxref\s+\d+", b"startxref\n17", data))

# Wide cross-reference stream fields: 8-byte offsets and 4-byte generations.
b = plain()
b.xref_stream(9, "/Root 1 0 R", widths=(1, 8, 4))
cases["wide-w.pdf"] = b.startxref().data()
b = plain()
b.xref_stream(9, "/Root 1 0 R", widths=(2, 6, 3))
cases["wide-w2.pdf"] = b.startxref().data()

# Not openable: a table with a broken row and no catalog anywhere (for the
# message that says what failed and where).
b = PdfBuilder().header("1.4")
b.obj(1, "<< /Type /Pages /Kids [] /Count 0 >>")
b.xref_begin()
b.raw("0 2\n0000000000 65535 f \n00000000xx 00000 n \n")
write("no-catalog.pdf", b.trailer("/Info 1 0 R", size=2).startxref().data())

lines = []
for name, data in sorted(cases.items()):
    write(name, data)
    info = subprocess.run(["mutool", "pages", os.path.join(here, name)], capture_output=True, text=True).stdout
    boxes = re.findall(r'<MediaBox l="([-\d.]+)" b="([-\d.]+)" r="([-\d.]+)" t="([-\d.]+)"', info)
    note = ""
    if not boxes:
        # mutool gives up on these; the catalog is there to be found.
        boxes = [tuple(box.split()) for box in SIZES]
        note = " (mutool finds no pages)"
    lines.append("%s %d %s%s" % (name, len(boxes), " ".join("%sx%s" % (r, t) for l, b_, r, t in boxes), note))
write("repair-expected.txt", ("\n".join(lines) + "\n").encode())
