#!/usr/bin/python3
# The expected results of the blend functions over a grid of source and
# destination colours, written as blend_table.txt: "mode sr sg sb dr dg db
# -> br bg bb" per line. Run from this folder with /usr/bin/python3; needs
# python3-cairo.
#
# Separable modes (1 to 11) come from cairo's blend operators, which
# implement the PDF modes independently of us: an opaque destination pixel
# painted with an opaque source under the operator. Cairo rounds its
# products where ours truncate, so the test allows a level or two.
#
# Non-separable modes (12 to 15) follow our system's own formulas, not the
# PDF standard's: hue, saturation and value (integer hue 0..359, saturation
# (max - min) * 255 / max, value max, and the six-sector way back), not the
# standard's luminosity and clipping, so no other renderer can give their
# values; they are derived here from those formulas and held exactly, a
# check of the arithmetic rather than of the choice of formula.
import cairo


def q255(x):
    return (x + (x >> 8) + 128) >> 8


def rgb_to_hsv(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    if mx == mn:
        return 0, 0, mx
    mid = r + g + b - mx - mn
    if r >= g >= b:
        sector = 0
    elif g > r >= b:
        sector = 1
    elif g >= b > r:
        sector = 2
    elif b > g > r:
        sector = 3
    elif b >= r >= g:
        sector = 4
    else:
        sector = 5
    off = mx - mid if sector % 2 else mid - mn
    return 60 * sector + off * 60 // (mx - mn), (mx - mn) * 255 // mx, mx


def hsv_to_rgb(h, s, v):
    if s == 0:
        return v, v, v
    i, f = h // 60, h % 60
    p = q255((255 - s) * v)
    t = q255(v * (255 - (60 - f) * s // 60))
    u = q255(v * (255 - f * s // 60))
    return [(v, t, p), (u, v, p), (p, v, t), (p, u, v), (t, p, v), (v, p, u)][i]


def hsv_mode(take):
    def f(s, d):
        hs, hd = rgb_to_hsv(*s), rgb_to_hsv(*d)
        return hsv_to_rgb(*[(hs if t else hd)[k] for k, t in enumerate(take)])
    return f


CAIRO_OPERATORS = {
    1: cairo.OPERATOR_MULTIPLY, 2: cairo.OPERATOR_SCREEN, 3: cairo.OPERATOR_OVERLAY, 4: cairo.OPERATOR_DARKEN,
    5: cairo.OPERATOR_LIGHTEN, 6: cairo.OPERATOR_COLOR_DODGE, 7: cairo.OPERATOR_COLOR_BURN,
    8: cairo.OPERATOR_HARD_LIGHT, 9: cairo.OPERATOR_SOFT_LIGHT, 10: cairo.OPERATOR_DIFFERENCE,
    11: cairo.OPERATOR_EXCLUSION,
}


def cairo_blend(op):
    def f(s, d):
        surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 1, 1)
        cr = cairo.Context(surface)
        cr.set_source_rgb(*(c / 255 for c in d))
        cr.paint()
        cr.set_operator(op)
        cr.set_source_rgb(*(c / 255 for c in s))
        cr.paint()
        surface.flush()
        b, g, r = bytes(surface.get_data())[:3]  # little-endian xRGB
        return r, g, b
    return f


MODES = {m: cairo_blend(op) for m, op in CAIRO_OPERATORS.items()}
MODES.update({
    12: hsv_mode((1, 0, 0)),
    13: hsv_mode((0, 1, 0)),
    14: hsv_mode((1, 1, 0)),
    15: hsv_mode((0, 0, 1)),
})

COLORS = [(0, 0, 0), (255, 255, 255), (128, 128, 128), (255, 0, 0), (10, 200, 60), (30, 60, 250),
          (200, 200, 20), (250, 10, 240), (63, 64, 65), (128, 127, 1), (1, 254, 128), (90, 90, 200)]

with open('blend_table.txt', 'w') as out:
    for mode, f in MODES.items():
        for s in COLORS:
            for d in COLORS:
                out.write('%d %d %d %d %d %d %d -> %d %d %d\n' % ((mode,) + s + d + tuple(f(s, d))))
