#!/usr/bin/python3
"""Writes layout.pdf: one 400 x 300 page with two columns of DejaVu Sans Mono
10 (each character 6.02 points wide): at x 40 "alpha beta" (baseline 250)
and "gamma" (baseline 235), at x 240 "one two" and "three" on the same
baselines, for text in a rectangle with physical layout. Page 2 mixes
rotations: "upright one" and "upright two" at x 40 (baselines 250, 235) and
"turned" running upwards from (300, 150).

Run from anywhere: /usr/bin/python3 tests/data/search/make-layout.py
"""
import os

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
pdfmetrics.registerFont(TTFont("Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"))

c = canvas.Canvas(os.path.join(HERE, "layout.pdf"), pagesize=(400, 300), invariant=1, pageCompression=1)
c.setCreator("make-layout.py")
c.setFont("Mono", 10)
c.drawString(40, 250, "alpha beta")
c.drawString(40, 235, "gamma")
c.drawString(240, 250, "one two")
c.drawString(240, 235, "three")
c.showPage()
c.setFont("Mono", 10)
c.drawString(40, 250, "upright one")
c.drawString(40, 235, "upright two")
c.saveState()
c.translate(300, 150)
c.rotate(90)
c.drawString(0, 0, "turned")
c.restoreState()
c.showPage()
c.save()
