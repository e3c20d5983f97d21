#!/usr/bin/python3
# The expected results of the sixteen blend functions over a grid of
# source and destination colours, computed here from their formulas
# (integer arithmetic, divisions truncating toward zero), written as
# blend_table.txt: "mode sr sg sb dr dg db -> br bg bb" per line.
import math


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def q255(x):
    return (x + (x >> 8) + 128) >> 8


def sep(f):
    return lambda s, d: tuple(f(a, b) for a, b in zip(s, d))


def soft_light(s, d):
    if s < 128:
        return d - tdiv((255 - 2 * s) * (255 - d) * d, 65025)
    if d < 64:
        x = tdiv((tdiv((16 * d - 3060) * d, 255) + 1020) * d, 255)
    else:
        x = int(math.sqrt(d * 255))
    return d + tdiv((x - d) * (2 * s - 255), 255)


def color_dodge(s, d):
    return 255 if s == 255 else min(255, d * 255 // (255 - s))


def color_burn(s, d):
    if s == 0:
        return 0
    x = (255 - d) * 255 // s
    return 0 if x >= 256 else 255 - x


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


MODES = {
    1: sep(lambda s, d: s * d // 255),
    2: sep(lambda s, d: s + d - s * d // 255),
    3: sep(lambda s, d: 2 * s * d // 255 if d < 128 else 255 - 2 * (255 - s) * (255 - d) // 255),
    4: sep(min),
    5: sep(max),
    6: sep(color_dodge),
    7: sep(color_burn),
    8: sep(lambda s, d: 2 * s * d // 255 if s < 128 else 255 - 2 * (255 - s) * (255 - d) // 255),
    9: sep(soft_light),
    10: sep(lambda s, d: abs(s - d)),
    11: sep(lambda s, d: s + d - 2 * s * d // 255),
    12: hsv_mode((1, 0, 0)),
    13: hsv_mode((0, 1, 0)),
    14: hsv_mode((1, 1, 0)),
    15: hsv_mode((0, 0, 1)),
}

COLORS = [(0, 0, 0), (255, 255, 255), (128, 128, 128), (255, 0, 0), (10, 200, 60), (30, 60, 250),
          (200, 200, 20), (250, 10, 240), (63, 64, 65), (128, 127, 1), (1, 254, 128), (90, 90, 200)]

with open('blend_table.txt', 'w') as out:
    for mode, f in MODES.items():
        for s in COLORS:
            for d in COLORS:
                out.write('%d %d %d %d %d %d %d -> %d %d %d\n' % ((mode,) + s + d + tuple(f(s, d))))
