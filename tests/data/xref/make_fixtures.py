#!/usr/bin/python3
"""Byte-exact cross-reference fixtures (pdfgen) and qpdf rewrites of a
reference document (object streams, cross-reference streams, linearized,
encrypted). Writes beside this script."""
import os
import subprocess
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder, simple_document  # noqa: E402


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def base_objects(b, catalog_extra=""):
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R %s>>" % catalog_extra)
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
    b.stream(4, "", "0 0 m 100 100 l S")


# Newest section wins: an update redefines object 5.
b = PdfBuilder().header()
base_objects(b)
b.obj(5, "(old)")
b.xref().trailer("/Root 1 0 R").startxref()
b.obj(5, "(new)")
b.xref(sections=[(5, [5])]).trailer("/Root 1 0 R", size=6).startxref()
write("update.pdf", b.data())

# A first subsection numbered from 1 whose first line is the free head.
b = PdfBuilder().header()
base_objects(b)
b.xref_begin()
rows = [(0, 65535, "f")] + [(b.offsets[n][0], 0, "n") for n in range(1, 5)]
b.xref_entries(1, rows)
b.trailer("/Root 1 0 R", size=5).startxref()
write("misnumbered.pdf", b.data())

# Hybrid: the table lists 1-4 and 6; the XRefStm stream adds 5 (compressed)
# and also claims 6 at a wrong place, which the table overrides.
b = PdfBuilder().header("1.5")
base_objects(b)
b.object_stream(7, [(5, "(from the object stream)")])
b.obj(6, "(from the table)")
stm_at = b.pos()
b.offsets_backup = dict(b.offsets)
real6 = b.offsets[6]
b.offsets[6] = (1, 0)  # wrong offset, only in the stream
b.xref_stream(8, "/Root 1 0 R", numbers=[5, 6, 7])
b.offsets[6] = real6
b.xref_begin()
b.xref_entries(0, [(0, 65535, "f")] + [(b.offsets[n][0], 0, "n") for n in range(1, 5)])
b.xref_entries(6, [(b.offsets[6][0], 0, "n"), (b.offsets[7][0], 0, "n"), (b.offsets[8][0], 0, "n")])
b.trailer("/Root 1 0 R /XRefStm %d" % stm_at, size=9, prev=False).startxref()
write("hybrid.pdf", b.data())

# startxref points at nothing useful: rebuilt. Object 7 appears twice with
# generation 0 (the later wins) and then with generation 2 and 1 (1 ignored).
b = PdfBuilder().header()
base_objects(b)
b.obj(7, "(first)")
b.obj(7, "(second)")
b.obj(8, "(gen two)", gen=2)
b.obj(8, "(gen one)", gen=1)
b.raw("   trailer\n<< /Size 9 /Root 1 0 R >>\n")
b.startxref(offset=12)
write("rebuild.pdf", b.data())

# No startxref at all and the file is cut short after the objects.
b = PdfBuilder().header()
base_objects(b)
b.raw("trailer << /Root 1 0 R >>\n")
write("truncated.pdf", b.data()[:-3])

# A Prev chain that loops back to itself.
b = PdfBuilder().header()
base_objects(b)
at = b.pos()
b.xref().trailer("/Root 1 0 R /Prev %d" % at, prev=False).startxref()
write("prev-loop.pdf", b.data())

# An object stream whose own entry says it is compressed in itself, and a
# stream whose Length refers to itself.
b = PdfBuilder().header("1.5")
base_objects(b)
b.object_stream(6, [(5, "(inside)")])
b.compressed[6] = (6, 1)  # entry of 6: in object stream 6
b.raw("9 0 obj\n<< /Length 9 0 R >>\nstream\nabc\nendstream\nendobj\n")
b.offsets[9] = (b.pos() - len("9 0 obj\n<< /Length 9 0 R >>\nstream\nabc\nendstream\nendobj\n"), 0)
b.xref_stream(10, "/Root 1 0 R")
b.startxref()
write("cycles.pdf", b.data())

# Ten object streams (more than the table keeps parsed), 100 + k holding
# objects 200 + 10k + i = "(k.i)". The Length of stream 102 is object 299
# in stream 100; 103 to 106 each take their Length from the next stream, a
# chain too deep to read from 103; 108 and 109 from each other.
b = PdfBuilder().header("1.5")
base_objects(b)
members = {k: [(200 + 10 * k + i, "(%d.%d)" % (k, i)) for i in range(3)] for k in range(10)}
def objstm_bytes(k):
    head, bodies = [], b""
    for n, body in members[k]:
        head.append("%d %d" % (n, len(bodies)))
        bodies += body.encode() + b"\n"
    head = (" ".join(head) + "\n").encode()
    return "/Type /ObjStm /N %d /First %d" % (len(members[k]), len(head)), zlib.compress(head + bodies)
# stream measured: (object holding its Length, stream holding that object)
held = {2: (299, 0), 3: (296, 4), 4: (295, 5), 5: (294, 6), 6: (293, 7), 8: (298, 9), 9: (297, 8)}
for k, (n, where) in held.items():
    members[where].append((n, "0"))
sizes = {k: 0 for k in held}
for _ in range(5):  # the lengths are inside the streams they measure
    for k, (n, where) in held.items():
        members[where] = [(m, str(sizes[k]) if m == n else body) for m, body in members[where]]
    sizes = {k: len(objstm_bytes(k)[1]) for k in held}
for k, (n, where) in held.items():
    assert (n, str(sizes[k])) in members[where]
lengths = {k: "%d 0 R" % n for k, (n, _) in held.items()}
for k in range(10):
    entries, data = objstm_bytes(k)
    for i, (n, _) in enumerate(members[k]):
        b.compressed[n] = (100 + k, i)
    b.offsets[100 + k] = (b.pos(), 0)
    b.raw("%d 0 obj\n<< /Filter /FlateDecode %s /Length %s >>\nstream\n" % (100 + k, entries, lengths.get(k, len(data))))
    b.raw(data).raw("\nendstream\nendobj\n")
b.xref_stream(300, "/Root 1 0 R")
b.startxref()
write("objstm-many.pdf", b.data())

# A cross-reference stream claiming two billion entries.
b = PdfBuilder().header("1.5")
base_objects(b)
at = b.pos()
b.stream(5, "/Type /XRef /Size 2000000000 /W [1 4 2] /Root 1 0 R", b"\x00" * 7)
b.startxref(offset=at)
write("huge-size.pdf", b.data())

# startxref with ten digits.
b = PdfBuilder().header()
base_objects(b)
b.xref().trailer("/Root 1 0 R").startxref(offset=9999999999)
write("ten-digits.pdf", b.data())

# The reference document and qpdf's rewrites of it.
ref = simple_document(["0 0 m 10 10 l S", "BT /F1 9 Tf (two) Tj ET", "q 1 0 0 rg 0 0 5 5 re f Q"],
                      extra_catalog="/PageMode /UseNone /Names << /Dests << /Names [(a) [3 0 R /Fit]] >> >> ",
                      resources="<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>")
write("reference.pdf", ref)
src = os.path.join(here, "reference.pdf")
for name, args in [("objstm.pdf", ["--object-streams=generate"]),
                   ("linearized.pdf", ["--linearize"]),
                   ("objstm-rc4.pdf", ["--object-streams=generate", "--allow-weak-crypto",
                                       "--encrypt", "user", "owner", "128", "--use-aes=n", "--"]),
                   ("objstm-aes.pdf", ["--object-streams=generate",
                                       "--encrypt", "user", "owner", "128", "--use-aes=y", "--"]),
                   ("restricted-rc4.pdf", ["--allow-weak-crypto", "--encrypt", "user", "owner", "128",
                                           "--use-aes=n", "--print=none", "--extract=n", "--accessibility=n",
                                           "--modify=none", "--"])]:
    subprocess.run(["qpdf", "--static-id"] + args + [src, os.path.join(here, name)], check=True)

# A linearized file whose hint table is wrong from page 3 on (the least
# number of objects per page is off by two): page 3's computed object is no
# page, so the reader must fall back to the page tree.
raw_path = os.path.join(here, "lin-raw.tmp")
subprocess.run(["qpdf", "--static-id", "--linearize", "--compress-streams=n", "--object-streams=disable", src,
                raw_path], check=True)
import re  # noqa: E402
data = bytearray(open(raw_path, "rb").read())
os.remove(raw_path)
hint_at = int(re.search(rb"/H \[ ?(\d+) ", data).group(1))
length = int(re.search(rb"/Length (\d+)", data[hint_at:hint_at + 100]).group(1))
start = data.index(b"stream", hint_at) + 7
table = zlib.decompress(bytes(data[start:start + length]))
least = int.from_bytes(table[0:4], "big")
patched = (least + 2).to_bytes(4, "big") + table[4:]
packed = min((zlib.compress(patched, level) for level in range(1, 10)), key=len)
assert len(packed) <= length, "the patched hint table no longer fits"
data[start:start + length] = packed + b"\0" * (length - len(packed))
write("linearized-badhint.pdf", bytes(data))
