#!/usr/bin/env python3
"""Writes layout.pdf: five pages of different sizes for the layout tests.

Sizes in points (width x height): 100x150, 80x120, 120x100, 60x200 and
90x60 turned by /Rotate 90 (shown 60x90). Each page has a dark square in
its top-left corner so that painting can be checked.
"""
from pdfbytes import stream, write_pdf

SIZES = [(100, 150, 0), (80, 120, 0), (120, 100, 0), (60, 200, 0), (90, 60, 90)]


def main():
    objs = []
    n = len(SIZES)
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(n))
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {n} >>".encode())
    for i, (w, h, rot) in enumerate(SIZES):
        content = f"0.2 0.3 0.6 rg 0 {h - 20} 20 20 re f".encode()
        rotate = f" /Rotate {rot}" if rot else ""
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}]{rotate} /Contents {4 + 2 * i} 0 R >>".encode())
        objs.append(stream(content))
    write_pdf("layout.pdf", objs)


if __name__ == "__main__":
    main()
