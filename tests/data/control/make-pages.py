#!/usr/bin/env python3
"""Writes pages.pdf: 45 pages for paging through the control. Page k is
(150 + 20 (k mod 3)) x (200 + 30 (k mod 2)) points; it shows a dark bar whose
height and colour follow k and k small squares in rows (so no two pages look
alike). Page 1 has a link at (10, 10)-(60, 40) to page 37, page 37 one at
the same place back to page 3.
"""
from pdfbytes import stream, write_pdf

N = 45


def main():
    objs = {}
    kids = " ".join(f"{3 + 3 * i} 0 R" for i in range(N))
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = f"<< /Type /Pages /Kids [{kids}] /Count {N} >>".encode()
    for i in range(N):
        k = i + 1
        w, h = 150 + 20 * (k % 3), 200 + 30 * (k % 2)
        page, content, annot = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
        r, g, b = (k * 37 % 100) / 100, (k * 61 % 100) / 100, (k * 13 % 100) / 100
        ops = [f"{r:.2f} {g:.2f} {b:.2f} rg 0 {h - 10 - 2 * k} {w} {10 + 2 * k} re f", "0.1 0.1 0.1 rg"]
        for j in range(k):
            ops.append(f"{10 + (j % 10) * 12} {h - 40 - 2 * k - (j // 10) * 12} 8 8 re f")
        ops.append("0 0 0.8 rg 10 10 50 30 re f")
        data = "\n".join(ops).encode()
        target = {1: 37, 37: 3}.get(k)
        annots = f" /Annots [{annot} 0 R]" if target else ""
        objs[page] = f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] /Contents {content} 0 R{annots} >>".encode()
        objs[content] = stream(data)
        if target:
            objs[annot] = (f"<< /Type /Annot /Subtype /Link /Rect [10 10 60 40] /Border [0 0 0] "
                           f"/Dest [{3 + 3 * (target - 1)} 0 R /XYZ null null null] >>").encode()
        else:
            objs[annot] = b"null"
    write_pdf("pages.pdf", objs)


if __name__ == "__main__":
    main()
