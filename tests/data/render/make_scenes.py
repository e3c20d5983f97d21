#!/usr/bin/python3
# Makes the vector scenes of the render tests: each scene is drawn by cairo
# once to a one-page PDF and once to PNG images at 72, 150 and 300 dpi, the
# references our renderer is compared with. Page rotation and crop-box
# scenes are edited with qpdf afterwards, their references turned or cut
# to match. Run from this folder with /usr/bin/python3.
import math
import os
import re
import subprocess

import cairo
from PIL import Image

W, H = 100, 75  # points
DPIS = (72, 150, 300)


def fill_rgb(c):
    for i, (r, g, b) in enumerate([(1, 0, 0), (0, 0.6, 0), (0, 0, 1), (0.9, 0.7, 0.1)]):
        c.set_source_rgb(r, g, b)
        c.rectangle(8 + i * 22, 10 + i * 8, 18, 40)
        c.fill()


def joins(c):
    c.set_line_width(7)
    for i, j in enumerate([cairo.LINE_JOIN_MITER, cairo.LINE_JOIN_ROUND, cairo.LINE_JOIN_BEVEL]):
        c.set_line_join(j)
        x = 12 + i * 30
        c.move_to(x, 62)
        c.line_to(x + 10, 14)
        c.line_to(x + 20, 62)
        c.set_source_rgb(0.1, 0.2, 0.7)
        c.stroke()


def caps(c):
    c.set_line_width(9)
    c.set_source_rgb(0, 0, 0)
    for i, cap in enumerate([cairo.LINE_CAP_BUTT, cairo.LINE_CAP_ROUND, cairo.LINE_CAP_SQUARE]):
        c.set_line_cap(cap)
        c.move_to(20, 15 + i * 22)
        c.line_to(80, 15 + i * 22)
        c.stroke()


def dashes(c):
    c.set_source_rgb(0.6, 0, 0.3)
    c.set_line_width(3)
    for i, (d, off) in enumerate([([6, 3], 0), ([10, 4, 2, 4], 3), ([1, 5], 0)]):
        c.set_dash(d, off)
        c.move_to(8, 15 + i * 20)
        c.line_to(92, 15 + i * 20)
        c.stroke()
    c.set_dash([5, 5], 0)
    c.arc(50, 40, 30, 0, 2 * math.pi)
    c.stroke()


def clip(c):
    c.arc(50, 37, 28, 0, 2 * math.pi)
    c.clip()
    for i in range(10):
        c.set_source_rgb(i % 2, 0.3, 1 - i % 2)
        c.rectangle(i * 10, 0, 10, H)
        c.fill()


def star(c, cx, cy, r):
    for k in range(5):
        a = -math.pi / 2 + k * 4 * math.pi / 5
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        c.line_to(x, y) if k else c.move_to(x, y)
    c.close_path()


def evenodd(c):
    c.set_source_rgb(0, 0.4, 0)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    star(c, 27, 38, 24)
    c.fill()
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    star(c, 73, 38, 24)
    c.fill()


def curves(c):
    c.set_source_rgb(0.8, 0.4, 0)
    c.move_to(10, 60)
    c.curve_to(20, 0, 60, 80, 90, 15)
    c.line_to(90, 65)
    c.close_path()
    c.fill_preserve()
    c.set_source_rgb(0, 0, 0)
    c.set_line_width(2)
    c.stroke()


def transformed(c):
    c.translate(50, 37)
    c.rotate(0.5)
    c.scale(1.5, 0.7)
    c.set_source_rgb(0.2, 0.5, 0.9)
    c.rectangle(-20, -20, 40, 40)
    c.fill()
    c.set_source_rgb(0.5, 0.5, 0.5)
    c.set_line_width(3)
    c.arc(0, 0, 25, 0, 2 * math.pi)
    c.stroke()


def render(name, draw):
    surf = cairo.PDFSurface(name + '.pdf', W, H)
    c = cairo.Context(surf)
    draw(c)
    surf.finish()
    refs = {}
    for dpi in DPIS:
        s = dpi / 72.0
        img = cairo.ImageSurface(cairo.FORMAT_RGB24, int(round(W * s)), int(round(H * s)))
        c = cairo.Context(img)
        c.set_source_rgb(1, 1, 1)
        c.paint()
        c.scale(s, s)
        draw(c)
        img.flush()
        path = '%s-%d.png' % (name, dpi)
        img.write_to_png(path)
        refs[dpi] = path
    return refs


def rotated(base, name, degrees, draw):
    refs = render(name, draw)
    subprocess.check_call(['qpdf', '--rotate=+%d' % degrees, '--', name + '.pdf', name + '.tmp.pdf'])
    os.replace(name + '.tmp.pdf', name + '.pdf')
    turn = {90: Image.Transpose.ROTATE_270, 180: Image.Transpose.ROTATE_180, 270: Image.Transpose.ROTATE_90}
    for path in refs.values():
        Image.open(path).convert('RGB').transpose(turn[degrees]).save(path)


def cropped(name, box, draw):
    # box in PDF user space (origin lower left)
    refs = render(name, draw)
    subprocess.check_call(['qpdf', '--qdf', '--object-streams=disable', name + '.pdf', name + '.qdf'])
    data = open(name + '.qdf', 'rb').read()
    data = re.sub(rb'/MediaBox', b'/CropBox [%g %g %g %g] /MediaBox' % box, data, count=1)
    open(name + '.qdf', 'wb').write(data)
    subprocess.call(['qpdf', name + '.qdf', name + '.pdf'])
    os.remove(name + '.qdf')
    for dpi, path in refs.items():
        s = dpi / 72.0
        x0, y0, x1, y1 = box
        im = Image.open(path).convert('RGB')
        im.crop((round(x0 * s), round((H - y1) * s), round(x1 * s), round((H - y0) * s))).save(path)


if __name__ == '__main__':
    for name, fn in [('fill_rgb', fill_rgb), ('joins', joins), ('caps', caps), ('dashes', dashes),
                     ('clip', clip), ('evenodd', evenodd), ('curves', curves), ('transformed', transformed)]:
        render(name, fn)
    rotated('curves', 'rotate90', 90, curves)
    rotated('evenodd', 'rotate270', 270, evenodd)
    # Box edges on whole pixels at every resolution.
    cropped('cropbox', (24, 12, 84, 60), dashes)
