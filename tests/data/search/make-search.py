#!/usr/bin/python3
"""Writes search.pdf: two pages of DejaVu Sans text at known places, with a
CropBox that does not start at the origin, for the search tests.

Run from anywhere: /usr/bin/python3 tests/data/search/make-search.py
"""
import os

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))

c = canvas.Canvas(os.path.join(HERE, "search.pdf"), pagesize=(400, 300), invariant=1, pageCompression=1)
c.setCreator("make-search.py")
# Page 1: lines at baselines 250, 200, 150, 100, 50 (user space), size 12.
c.setCropBox((20, 10, 380, 290))
c.setFont("DejaVu", 12)
c.drawString(40, 250, "the cat. sat on (cat) mats")
c.drawString(40, 200, "cats concat Cat CAT")
c.drawString(40, 150, "Stra\u00dfe STRASSE strasse")
c.drawString(40, 100, "ohm \u03c9 and \u2126 and \u212a kelvin")
c.drawString(40, 50, "\u0130stanbul \u017fong \u00b5m")
c.showPage()
# Page 2: the word cat once more, near the top.
c.setFont("DejaVu", 12)
c.drawString(40, 250, "last cat here")
c.showPage()
c.save()
