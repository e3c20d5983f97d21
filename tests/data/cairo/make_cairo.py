#!/usr/bin/python3
# Scenes drawn by cairo twice: once to a PDF page (what the engine reads)
# and once to cairo's own raster (a second reference beside mutool's
# rendering of the PDF). Each scene is a 200 x 200 page:
#   NAME.pdf            cairo's PDF
#   NAME-cairo-DPI.png  cairo's raster at 72 and 150 dpi
#   NAME-DPI.png        mutool draw -q -r DPI -c rgb of NAME.pdf
# Run with /usr/bin/python3 (cairo, Pillow) in this folder, mutool on PATH.
import subprocess

import cairo
from PIL import Image

SCENES = {}


def scene(f):
    SCENES[f.__name__] = f
    return f


def coons(m, pts, colours):
    """One patch: pts are the 12 boundary points from the first corner on."""
    m.begin_patch()
    m.move_to(*pts[0])
    for i in range(1, 12, 3):
        m.curve_to(*pts[i], *pts[i + 1], *pts[(i + 2) % 12])
    for k, c in enumerate(colours):
        m.set_corner_color_rgb(k, *c)
    m.end_patch()


@scene
def cairo_mesh(cr):
    # Two curved patches sharing an edge and a tensor-like twist.
    m = cairo.MeshPattern()
    coons(m, [(20, 20), (50, 5), (80, 35), (100, 20), (110, 60), (90, 80), (100, 110),
              (70, 125), (40, 95), (20, 110), (35, 70), (5, 45)],
          [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)])
    coons(m, [(100, 20), (130, 40), (160, 0), (185, 25), (170, 80), (195, 130), (180, 180),
              (140, 160), (120, 195), (100, 110), (90, 80), (110, 60)],
          [(0, 1, 0), (1, 0, 1), (0, 1, 1), (0, 0, 1)])
    cr.set_source(m)
    cr.paint()


@scene
def cairo_gradients(cr):
    lin = cairo.LinearGradient(20, 0, 90, 60)
    lin.add_color_stop_rgb(0, 0.9, 0.1, 0.1)
    lin.add_color_stop_rgb(0.5, 0.1, 0.8, 0.2)
    lin.add_color_stop_rgb(1, 0.1, 0.2, 0.9)
    lin.set_extend(cairo.EXTEND_PAD)
    cr.rectangle(10, 10, 180, 85)
    cr.set_source(lin)
    cr.fill()
    rad = cairo.RadialGradient(80, 150, 5, 110, 140, 50)
    rad.add_color_stop_rgb(0, 1, 1, 0.3)
    rad.add_color_stop_rgb(1, 0.3, 0, 0.5)
    rad.set_extend(cairo.EXTEND_PAD)
    cr.rectangle(10, 105, 180, 85)
    cr.set_source(rad)
    cr.fill()


def checker(w, h, fmt, alpha=False):
    s = cairo.ImageSurface(fmt, w, h)
    c = cairo.Context(s)
    for y in range(h):
        for x in range(w):
            r, g, b = (x * 37 % 256) / 255, (y * 53 % 256) / 255, ((x + y) * 29 % 256) / 255
            a = ((x * 3 + y * 5) % 8 + 1) / 8 if alpha else 1
            c.set_source_rgba(r, g, b, a)
            c.rectangle(x, y, 1, 1)
            c.set_operator(cairo.OPERATOR_SOURCE)
            c.fill()
    return s


def place(cr, surface, x, y, scale):
    cr.save()
    cr.translate(x, y)
    cr.scale(scale, scale)
    cr.set_source_surface(surface, 0, 0)
    cr.get_source().set_filter(cairo.FILTER_NEAREST)
    cr.paint()
    cr.restore()


@scene
def cairo_images(cr):
    # An opaque image, an image with alpha (a soft mask in the PDF) over a
    # backdrop, and an opaque image painted through a gradient mask.
    cr.set_source_rgb(0.95, 0.8, 0.1)
    cr.rectangle(0, 100, 200, 100)
    cr.fill()
    place(cr, checker(10, 8, cairo.FORMAT_RGB24), 10, 10, 8)
    place(cr, checker(8, 8, cairo.FORMAT_ARGB32, alpha=True), 110, 10, 10)
    cr.save()
    cr.translate(20, 110)
    cr.scale(8, 8)
    cr.set_source_surface(checker(20, 10, cairo.FORMAT_RGB24), 0, 0)
    cr.get_source().set_filter(cairo.FILTER_NEAREST)
    grad = cairo.LinearGradient(0, 0, 20, 0)
    grad.add_color_stop_rgba(0, 0, 0, 0, 1)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.mask(grad)
    cr.restore()


@scene
def cairo_groups(cr):
    # A group of two overlapping opaque shapes painted at half opacity
    # (the overlap must not show), then shapes in blend modes over a
    # two-colour backdrop.
    cr.set_source_rgb(0.2, 0.6, 0.9)
    cr.rectangle(0, 0, 200, 100)
    cr.fill()
    cr.set_source_rgb(0.95, 0.8, 0.1)
    cr.rectangle(0, 100, 200, 100)
    cr.fill()
    cr.push_group()
    cr.set_source_rgb(0.8, 0.1, 0.1)
    cr.rectangle(20, 20, 80, 60)
    cr.fill()
    cr.set_source_rgb(0.1, 0.7, 0.2)
    cr.arc(100, 60, 35, 0, 6.2832)
    cr.fill()
    cr.pop_group_to_source()
    cr.paint_with_alpha(0.5)
    ops = [cairo.OPERATOR_MULTIPLY, cairo.OPERATOR_SCREEN, cairo.OPERATOR_OVERLAY, cairo.OPERATOR_DARKEN,
           cairo.OPERATOR_LIGHTEN, cairo.OPERATOR_DIFFERENCE, cairo.OPERATOR_EXCLUSION, cairo.OPERATOR_HARD_LIGHT]
    for i, op in enumerate(ops):
        cr.set_operator(op)
        cr.set_source_rgb(0.7, 0.3, 0.55)
        cr.rectangle(10 + 23 * i, 85, 18, 100)
        cr.fill()
    cr.set_operator(cairo.OPERATOR_OVER)


def draw_pdf(name, f):
    s = cairo.PDFSurface(name + '.pdf', 200, 200)
    f(cairo.Context(s))
    s.finish()


def draw_png(name, f, dpi):
    size = round(200 * dpi / 72)
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, size, size)
    cr = cairo.Context(s)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.scale(dpi / 72, dpi / 72)
    f(cr)
    s.flush()
    path = '%s-cairo-%d.png' % (name, dpi)
    s.write_to_png(path)
    Image.open(path).convert('RGB').save(path, optimize=True)


if __name__ == '__main__':
    for name, f in SCENES.items():
        draw_pdf(name, f)
        for dpi in (72, 150):
            draw_png(name, f, dpi)
            path = '%s-%d.png' % (name, dpi)
            subprocess.run(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-o', path, name + '.pdf'],
                           check=True)
            Image.open(path).convert('RGB').save(path, optimize=True)
