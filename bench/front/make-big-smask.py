#!/usr/bin/python3
# A page that shows one form 40 times; the form draws a 2 x 2 image whose
# soft mask is a 34,862 x 4,332 1-bit image (a checkerboard of 1,024-sample
# cells inside an ellipse). Rows repeat, so the Flate data stays small.
# Usage: make-big-smask.py out.pdf
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

MW, MH = 34862, 4332
CELL = 1024


def mask_data():
    checker = []
    for parity in range(2):
        v = 0
        for c in range(0, MW, CELL):
            if (c // CELL) % 2 == parity:
                n = min(CELL, MW - c)
                v |= ((1 << n) - 1) << (MW - c - n)
        checker.append(v)
    rowbytes = (MW + 7) // 8
    pad = rowbytes * 8 - MW
    comp = zlib.compressobj(9)
    out = []
    cx, cy = MW / 2.0, MH / 2.0
    for y in range(MH):
        dy = (y + 0.5 - cy) / cy
        bits = 0
        if dy * dy < 1:
            half = cx * (1 - dy * dy) ** 0.5
            a, b = max(0, int(cx - half)), min(MW, int(cx + half))
            if b > a:
                bits = (((1 << (b - a)) - 1) << (MW - b)) & checker[(y // 512) % 2]
        out.append(comp.compress((bits << pad).to_bytes(rowbytes, "big")))
    out.append(comp.flush())
    return b"".join(out)


content = "".join("q 1 0 0 1 %d %d cm /Fm Do Q\n" % (36 + (k % 4) * 140, 740 - (k // 4) * 70) for k in range(40))
objs = {
    1: "<< /Type /Catalog /Pages 2 0 R >>",
    2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 4 0 R >> >> "
       "/Contents 5 0 R >>",
}
streams = {
    4: ("/Type /XObject /Subtype /Form /BBox [0 0 100 12.43] /Resources << /XObject << /Im 6 0 R >> >> ",
        b"q 100 0 0 12.43 0 0 cm /Im Do Q"),
    5: ("", content.encode()),
    6: ("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/SMask 7 0 R ", bytes([230, 30, 30, 30, 160, 30, 30, 60, 220, 240, 200, 20])),
    7: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
        "/Filter /FlateDecode " % (MW, MH), mask_data()),
}
with open(sys.argv[1], "wb") as f:
    f.write(numbered_document(objs, streams, binary=True))
