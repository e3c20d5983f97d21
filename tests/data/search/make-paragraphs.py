#!/usr/bin/python3
"""Writes paragraphs.pdf: one 400 x 400 page, one column at x 40 in DejaVu
Sans: a heading "Selecting text" at 16 points (baseline 360), then four
paragraphs of 10 points, 12 points apart: baselines 330, 318, 306 ("north"
lines), 270, 258, 246, 234 ("south"), 200 and 188 ("west"), each line's
words unique, and 154, 142, 130 ("east 1" to "east 3"), wider than every
line before them: those end by x 261, the east lines at 384, and the words
"far 1" to "far 3" of their right half start at x 312. The reading order
makes one flow of several blocks; a selection around a later paragraph, or
over the right half of the wide one, must find its lines.
paragraphs-locked.pdf is the same page encrypted by qpdf: user password
"user", owner password "owner", neither printing nor copying permitted.

Run from anywhere: /usr/bin/python3 tests/data/search/make-paragraphs.py
"""
import os
import subprocess

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
pdfmetrics.registerFont(TTFont("Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))

PARAGRAPHS = [
    (330, ["north one opens the first paragraph here", "north two carries it on a little",
           "north three ends it"]),
    (270, ["south one opens the second paragraph now", "south two follows on the next line",
           "south three keeps going further on", "south four ends the paragraph"]),
    (200, ["west one starts the last paragraph", "west two closes the page"]),
    (154, ["east %d runs much wider than every line above it, until far %d right end" % (i, i) for i in (1, 2, 3)]),
]

c = canvas.Canvas(os.path.join(HERE, "paragraphs.pdf"), pagesize=(400, 400), invariant=1, pageCompression=1)
c.setCreator("make-paragraphs.py")
c.setFont("Sans", 16)
c.drawString(40, 360, "Selecting text")
c.setFont("Sans", 10)
for top, lines in PARAGRAPHS:
    for i, line in enumerate(lines):
        c.drawString(40, top - 12 * i, line)
c.showPage()
c.save()

subprocess.run(["qpdf", "--static-id", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n",
                "--print=none", "--extract=n", "--", os.path.join(HERE, "paragraphs.pdf"),
                os.path.join(HERE, "paragraphs-locked.pdf")], check=True)
