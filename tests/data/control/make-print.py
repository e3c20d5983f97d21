#!/usr/bin/env python3
"""Writes print.pdf: five pages for the print tests, labelled i, ii, 1, 2
and A-1. Each page is filled with its own grey (page k: 0.15 * k), so that
the ink of a printed cell tells which page it holds; page 3 is landscape
(280 x 200 points), the others portrait (200 x 280)."""
from pdfbytes import stream, write_pdf

SIZES = [(200, 280), (200, 280), (280, 200), (200, 280), (200, 280)]


def main():
    objs = []
    n = len(SIZES)
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(n))
    labels = "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D >> 4 << /S /D /P (A-) >>] >>"
    objs.append(f"<< /Type /Catalog /Pages 2 0 R {labels} >>".encode())
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {n} >>".encode())
    for i, (w, h) in enumerate(SIZES):
        g = 0.15 * (i + 1)
        content = f"{g:.2f} g 0 0 {w} {h} re f".encode()
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] /Contents {4 + 2 * i} 0 R >>".encode())
        objs.append(stream(content))
    write_pdf("print.pdf", objs)


if __name__ == "__main__":
    main()
