#!/usr/bin/python3
"""Writes long.pdf: 300 pages (540 x 720 points) for the view tests of a long
document (zoom changes, page indicators, thumbnails).

Page k is white with a block from (45, 45) to (495, 645) whose colour names
the page: red 34 + 20 (k mod 10), green 34 + 20 (k div 10 mod 10), blue
34 + 20 (k div 100), so a screen pixel tells which page shows there. The
block's upper third is lighter (each channel + 10) from y 450 up, so a pixel
also tells whether it lies in the page's upper part. "Page k" (DejaVu Sans,
14 points) stands at baseline 670 x 45; "quokka" at baseline 670 x 300 on pages
4, 5 and 9 only.

Object streams by qpdf. Run from anywhere: /usr/bin/python3 tests/data/control/make-long.py
"""
import os
import subprocess

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))

W, H, N = 540, 720, 300


def colour(k):
    return 34 + 20 * (k % 10), 34 + 20 * (k // 10 % 10), 34 + 20 * (k // 100)


OUT = os.path.join(HERE, "long.pdf")
c = canvas.Canvas(OUT + ".tmp", pagesize=(W, H), invariant=1, pageCompression=1)
c.setCreator("make-long.py")
for k in range(1, N + 1):
    r, g, b = colour(k)
    c.setFillColorRGB(r / 255, g / 255, b / 255)
    c.rect(45, 45, 450, 405, stroke=0, fill=1)
    c.setFillColorRGB((r + 10) / 255, (g + 10) / 255, (b + 10) / 255)
    c.rect(45, 450, 450, 195, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)
    c.setFont("DejaVu", 14)
    c.drawString(45, 670, "Page %d" % k)
    if k in (4, 5, 9):
        c.drawString(300, 670, "quokka")
    c.showPage()
c.save()
# Object streams halve the file.
subprocess.run(["qpdf", "--object-streams=generate", OUT + ".tmp", OUT], check=True)
os.remove(OUT + ".tmp")
