#!/usr/bin/env python3
"""Writes one-page PDF files holding a 3000 x 3000 RGB image for the PostScript
image benchmark: the picture of PSImageBench.cpp (gradients, a disc, inverted
squares, a little noise) as Flate data, and the same picture as baseline JPEG.

  /usr/bin/python3 bench/front/make-ps-image-page.py OUT-flate.pdf OUT-dct.pdf
"""
import io
import os
import sys
import zlib

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402

SIDE = 3000


def picture():
    y, x = np.mgrid[0:SIDE, 0:SIDE]
    noise = np.random.default_rng(12345).integers(-4, 4, size=(SIDE, SIDE))
    disc = (x - 1500) ** 2 + (y - 1200) ** 2 < 700 * 700
    r = x * 255 // SIDE
    g = y * 255 // SIDE
    b = np.where(disc, 200, (x + y) * 255 // (2 * SIDE))
    r = np.where((x // 300 + y // 300) % 7 == 0, 255 - r, r)
    return np.clip(np.stack([r, g, b], axis=-1) + noise[..., None], 0, 255).astype(np.uint8)


def write_pdf(path, data, filt):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 612] /Resources << /XObject << /Im1 5 0 R >> >>"
            b" /Contents 4 0 R >>"]
    content = b"q 576 0 0 576 18 18 cm /Im1 Do Q\n"
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
    objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB"
                b" /BitsPerComponent 8 /Filter /%s /Length %d >>\nstream\n" % (SIDE, SIDE, filt, len(data))
                + data + b"\nendstream")
    with open(path, "wb") as f:
        f.write(numbered_document(objs))


def main():
    pic = picture()
    write_pdf(sys.argv[1], zlib.compress(pic.tobytes(), 6), b"FlateDecode")
    jpeg = io.BytesIO()
    Image.fromarray(pic, "RGB").save(jpeg, "JPEG", quality=85)
    write_pdf(sys.argv[2], jpeg.getvalue(), b"DCTDecode")


if __name__ == "__main__":
    main()
