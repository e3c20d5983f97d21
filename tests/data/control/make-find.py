#!/usr/bin/python3
"""Writes find.pdf: six pages (300 x 200 points) of DejaVu Sans text for the
find, selection and link tests of the view control.

Every page has "Page N of six" at baseline 170 (x 20). "needle" stands on
page 2 (twice, baseline 120: "a needle and a needle") and page 5 (baseline
70). Page 1 has "visit www.example.com today" at baseline 120 without an
annotation, and four links in 40 x 20 boxes at y 20-40: x 20 go to page 3,
x 80 http://example.com/x, x 140 javascript:, x 200 file:///C:/Windows.
Page 6 has two form fields: an empty text field at 20-120 x 60-80 and a
check box at 200-220 x 60-80.

Run from anywhere: /usr/bin/python3 tests/data/control/make-find.py
"""
import os

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))

c = canvas.Canvas(os.path.join(HERE, "find.pdf"), pagesize=(300, 200), invariant=1, pageCompression=1)
c.setCreator("make-find.py")
for n in range(1, 7):
    c.setFont("DejaVu", 12)
    c.drawString(20, 170, "Page %d of six" % n)
    if n == 1:
        c.drawString(20, 120, "visit www.example.com today")
        c.linkAbsolute("", "p3", (20, 20, 60, 40), thickness=0)
        c.linkURL("http://example.com/x", (80, 20, 120, 40), thickness=0)
        c.linkURL("javascript:alert(1)", (140, 20, 180, 40), thickness=0)
        c.linkURL("file:///C:/Windows", (200, 20, 240, 40), thickness=0)
    if n == 2:
        c.drawString(20, 120, "a needle and a needle")
    if n == 3:
        c.bookmarkPage("p3")
    if n == 5:
        c.drawString(20, 70, "the last needle")
    if n == 6:
        c.acroForm.textfield(name="name", value="", x=20, y=60, width=100, height=20, borderWidth=0)
        c.acroForm.checkbox(name="agree", x=200, y=60, size=20, borderWidth=0)
    c.showPage()
c.save()
