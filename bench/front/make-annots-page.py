#!/usr/bin/python3
# One page with many link annotations (65,000 by default), each a small
# dictionary with a border and a URI action, as a generated index or a
# table of hyperlinks has them, all kept in object streams of `per` objects
# each (default: one stream for all, as some producers write them; qpdf's
# --object-streams=generate makes streams of 100). The file is written
# here, with a cross-reference stream (qpdf --check reads it as sound).
# Usage: make-annots-page.py out.pdf [annotations] [per stream]
import sys
import zlib

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 65000
per = int(sys.argv[3]) if len(sys.argv) > 3 else count

plain = {}  # number -> body
content = b"0 0 1 rg 72 72 468 648 re f"
plain[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
plain[2] = b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>"
first = 5
plain[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" +
            b" ".join(b"%d 0 R" % (first + i) for i in range(count)) + b"] >>")
plain[4] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
cols = 250
bodies = []
for i in range(count):
    x = 20 + (i % cols) * 2.3
    y = 20 + (i // cols) * 2.9
    bodies.append(b"<< /Type /Annot /Subtype /Link /Rect [%.1f %.1f %.1f %.1f] /Border [0 0 1] /C [1 0 0] "
                  b"/A << /S /URI /URI (http://example.org/%d) >> >>" % (x, y, x + 2, y + 2.5, i))
compressed = {}  # number -> (stream, index)
num = first + count
for start in range(0, count, per):
    head, data, at = [], [], 0
    for j, body in enumerate(bodies[start:start + per]):
        head.append(b"%d %d " % (first + start + j, at))
        data.append(body + b"\n")
        at += len(body) + 1
        compressed[first + start + j] = (num, j)
    head = b"".join(head)
    raw = zlib.compress(head + b"".join(data), 6)
    plain[num] = (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" %
                  (min(per, count - start), len(head), len(raw)) + raw + b"\nendstream")
    num += 1

out_bytes = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for n in sorted(plain):
    offsets[n] = len(out_bytes)
    out_bytes += b"%d 0 obj\n%s\nendobj\n" % (n, plain[n])
xref_num = num
offsets[xref_num] = len(out_bytes)
rows = [b"\x00\x00\x00\x00\x00\xff\xff"]
for n in range(1, xref_num + 1):
    if n in compressed:
        s, j = compressed[n]
        rows.append(bytes([2]) + s.to_bytes(4, "big") + j.to_bytes(2, "big"))
    else:
        rows.append(bytes([1]) + offsets[n].to_bytes(4, "big") + b"\x00\x00")
raw = zlib.compress(b"".join(rows), 6)
out_bytes += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length %d >>\n"
              b"stream\n" % (xref_num, xref_num + 1, len(raw)) + raw + b"\nendstream\nendobj\n")
out_bytes += b"startxref\n%d\n%%%%EOF\n" % offsets[xref_num]
with open(out, "wb") as f:
    f.write(out_bytes)
