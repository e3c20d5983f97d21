#!/usr/bin/python3
"""PDF fixtures made by other writers, with each writer's own record of
what it placed: reportlab (base-14 fonts and an embedded TrueType subset)
and cairo (embedded subsets). Each record line is
  <page> <x> <y> <advance> <text as UTF-8 hex>
with the advance the writer computed for the string (user space units).

Usage: /usr/bin/python3 tests/data/font/make_pdfs.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TTF = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
SERIF = '/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf'

# (font, size, text); fonts named by reportlab or registered below.
LINES = [
    ('Helvetica', 12, 'Hello, World'),
    ('Times-Bold', 14, 'Fine print: 1 + 2 = 3'),
    ('Courier', 10, 'fixed pitch {}'),
    ('Helvetica-Oblique', 11, 'caf\u00e9 na\u00efve \u2014 \u201cquoted\u201d \u20ac5'),
    ('Symbol', 12, '\u03b1\u03b2\u03b3'),
    ('DejaVu', 12, 'Unicode: \u0141\u00f3d\u017a \u03a9 \u0416 \u2192'),
    ('DejaVu', 9, 'Second line, same subset'),
]


def record_line(out, page, x, y, advance, text):
    out.write('%d %.4f %.4f %.4f %s\n' % (page, x, y, advance, text.encode('utf-8').hex()))


def make_reportlab():
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont('DejaVu', TTF))
    path = os.path.join(HERE, 'reportlab.pdf')
    c = canvas.Canvas(path, pagesize=(400, 300), pageCompression=1, invariant=1)
    with open(os.path.join(HERE, 'reportlab.txt'), 'w') as out:
        y = 270
        for font, size, text in LINES:
            c.setFont(font, size)
            c.drawString(20, y, text)
            record_line(out, 1, 20, y, pdfmetrics.stringWidth(text, font, size), text)
            y -= 30
    c.showPage()
    c.save()


def make_cairo():
    import cairo
    path = os.path.join(HERE, 'cairo.pdf')
    surface = cairo.PDFSurface(path, 400, 200)
    ctx = cairo.Context(surface)
    with open(os.path.join(HERE, 'cairo.txt'), 'w') as out:
        y = 40
        for family, size, text in [('DejaVu Sans', 14, 'Cairo subset \u00e9\u00df\u2192'),
                                   ('Liberation Serif', 12, 'Serif text, kerning off'),
                                   ('DejaVu Sans', 10, '\u0391\u03b8\u03ae\u03bd\u03b1')]:
            ctx.select_font_face(family)
            ctx.set_font_size(size)
            ctx.move_to(20, y)
            ctx.show_text(text)
            # cairo's y axis points down from the top of the page.
            record_line(out, 1, 20, 200 - y, ctx.text_extents(text).x_advance, text)
            y += 40
    surface.finish()


if __name__ == '__main__':
    make_reportlab()
    make_cairo()
