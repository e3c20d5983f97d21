#!/usr/bin/env python3
"""Writes cover.pdf: a cover larger than the body pages, as books have,
for the zoom of Fit Page after a jump between pages of different sizes.

Page 1 is 600 x 800 points, pages 2 to 20 are 420 x 560. Each page is filled
whole with the colour that names it in long.pdf (red 34 + 20 (k mod 10),
green 34 + 20 (k div 10 mod 10), blue 34 + 20 (k div 100)), so the screen
tells which page shows and how wide it is drawn. Outline: "Cover" goes to
the top of page 1, "Page 17" to the top of page 17.
"""
from pdfbytes import stream, write_pdf

N = 20
COVER = (600, 800)
BODY = (420, 560)
FIRST_PAGE = 4  # object number of page 1; its content follows it


def page_ref(k):
    return f"{FIRST_PAGE + 2 * (k - 1)} 0 R"


def main():
    objs = {}
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>"
    kids = " ".join(page_ref(k) for k in range(1, N + 1))
    objs[2] = f"<< /Type /Pages /Kids [{kids}] /Count {N} >>"
    for k in range(1, N + 1):
        w, h = COVER if k == 1 else BODY
        r, g, b = (34 + 20 * (k % 10), 34 + 20 * (k // 10 % 10), 34 + 20 * (k // 100))
        num = FIRST_PAGE + 2 * (k - 1)
        objs[num] = f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] /Contents {num + 1} 0 R >>"
        objs[num + 1] = stream(f"{r / 255:.4f} {g / 255:.4f} {b / 255:.4f} rg 0 0 {w} {h} re f".encode())
    first = FIRST_PAGE + 2 * N
    items = [("Cover", f"[{page_ref(1)} /XYZ 0 {COVER[1]} null]"), ("Page 17", f"[{page_ref(17)} /XYZ 0 {BODY[1]} null]")]
    objs[3] = f"<< /Type /Outlines /First {first} 0 R /Last {first + 1} 0 R /Count 2 >>"
    objs[first] = f"<< /Title ({items[0][0]}) /Parent 3 0 R /Next {first + 1} 0 R /Dest {items[0][1]} >>"
    objs[first + 1] = f"<< /Title ({items[1][0]}) /Parent 3 0 R /Prev {first} 0 R /Dest {items[1][1]} >>"
    write_pdf("cover.pdf", dict(sorted(objs.items())))


if __name__ == "__main__":
    main()
