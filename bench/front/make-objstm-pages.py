#!/usr/bin/python3
# A document whose every page draws with resources kept in 50 object
# streams: 50 fonts, each in an object stream of its own beside 99 other
# objects (width arrays, as producers such as LuaTeX store them), and 20
# pages that show a word in each font. Without a cache of parsed objects
# every page parses all 50 streams again.
# Usage: make-objstm-pages.py out.pdf [pages] [streams]
import sys
import zlib

out = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 20
streams = int(sys.argv[3]) if len(sys.argv) > 3 else 50
bases = ["Helvetica", "Times-Roman", "Courier", "Helvetica-Bold", "Times-Italic"]

objs = {}  # number -> bytes (plain objects)
compressed = {}  # number -> (stream number, index)
first_font = 10
font_nums = [first_font + 100 * k for k in range(streams)]
next_num = first_font + 100 * streams
stream_nums = []
stream_bodies = {}
for k in range(streams):
    nums = list(range(first_font + 100 * k, first_font + 100 * k + 100))
    bodies = []
    for i, n in enumerate(nums):
        if i == 0:
            bodies.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /" + bases[k % len(bases)].encode() +
                          b" /FirstChar 32 /LastChar 126 /Widths " + str(n + 1).encode() + b" 0 R >>")
        else:
            bodies.append(b"[" + b" ".join(str(500 + (n * 7 + j) % 300).encode() for j in range(95)) + b"]")
    head = b""
    data = b""
    for n, b in zip(nums, bodies):
        head += b"%d %d " % (n, len(data))
        data += b + b"\n"
    s = next_num
    next_num += 1
    stream_nums.append(s)
    raw = zlib.compress(head + data, 9)
    stream_bodies[s] = (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" %
                        (len(nums), len(head), len(raw)) + raw + b"\nendstream")
    for i, n in enumerate(nums):
        compressed[n] = (s, i)

fonts = b"<< " + b" ".join(b"/F%d %d 0 R" % (k, n) for k, n in enumerate(font_nums)) + b" >>"
objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
objs[3] = b"<< /Font " + fonts + b" >>"
kids = []
for p in range(pages):
    page_num, content_num = next_num, next_num + 1
    next_num += 2
    text = b"BT 12 TL 40 800 Td " + b" ".join(b"/F%d 10 Tf (page %d font %d) ' " % (k, p + 1, k)
                                              for k in range(streams)) + b" ET"
    objs[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents %d 0 R >>"
                      % content_num)
    objs[content_num] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
    kids.append(page_num)
objs[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(b"%d 0 R" % k for k in kids))
objs.update(stream_bodies)

pdf = b"%PDF-1.5\n"
offsets = {}
for n in sorted(objs):
    offsets[n] = len(pdf)
    pdf += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
size = next_num + 1
xref_num = next_num
rows = b""
for n in range(size):
    if n in offsets:
        rows += bytes([1]) + offsets[n].to_bytes(4, "big") + bytes([0])
    elif n in compressed:
        s, i = compressed[n]
        rows += bytes([2]) + s.to_bytes(4, "big") + bytes([i])
    elif n == xref_num:
        rows += bytes([1]) + len(pdf).to_bytes(4, "big") + bytes([0])
    else:
        rows += bytes([0, 0, 0, 0, 0, 0])
xref_at = len(pdf)
pdf += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 1] /Root 1 0 R /Length %d >>\nstream\n" %
        (xref_num, size, len(rows)) + rows + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_at)
open(out, "wb").write(pdf)
