#!/usr/bin/env python3
"""Writes the seed inputs of the fill_paths fuzz target (see FillPathsFuzz.cpp)."""
import math
import os

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "fill_paths")


def c(v):
    # Inverse of the target's coordinate code, on its quarter-pixel grid.
    return max(0, min(245, int(round(v * 4)) + 40))


def seed(name, head, w, h, clip, ops):
    data = bytes([head, (w - 1) // 3, h - 1]) + bytes(c(v) for v in clip) + bytes(ops)
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def circle(cx, cy, r):
    k = 0.5522847498 * r
    pts = [(cx + r, cy + k, cx + k, cy + r, cx, cy + r), (cx - k, cy + r, cx - r, cy + k, cx - r, cy),
           (cx - r, cy - k, cx - k, cy - r, cx, cy - r), (cx + k, cy - r, cx + r, cy - k, cx + r, cy)]
    ops = [0, c(cx + r), c(cy)]
    for p in pts:
        ops += [2] + [c(v) for v in p]
    return ops + [3]


os.makedirs(out, exist_ok=True)
seed("circle_opaque", 0x03, 64, 48, [0, 0, 0, 0], circle(30, 22, 19.3))
seed("circle_alpha_clip", 0x03 | 0x08 | 0x40, 64, 48, [5.25, 4.5, 50.75, 40.25], circle(30, 22, 24.6))
ring = circle(30, 22, 19.3)
inner = circle(30, 22, 9.1)
seed("ring_even_odd", 0x02 | 0x20, 64, 48, [0, 0, 0, 0], ring + inner)
star = [0]
for i in range(14):
    a = i * math.pi / 7
    r = 20 if i % 2 == 0 else 9
    if i:
        star.append(1)
    star += [c(32 + r * math.cos(a)), c(24 + r * math.sin(a))]
seed("star_blend_plane", 0x03 | 0x04 | 0xC0, 64, 48, [0, 0, 0, 0], star + [3])
steps = [0, c(2), c(2)]
for i in range(8):
    steps += [1, c(2 + 7 * (i + 1)), c(2 + 5 * i), 1, c(2 + 7 * (i + 1)), c(2 + 5 * (i + 1))]
seed("steps_grey_triangle_clip", 0x01 | 0x10, 64, 48, [3.5, 2.25, 60, 45], steps + [1, c(2), c(44), 3])
# A ring of two 40-sided polygons under the non-zero rule (the inner one the
# other way round), every third corner with a second point a quarter pixel
# on: rows of four chains, two a side.
def polygon(cx, cy, r, n, reverse):
    ops = []
    for i in range(n):
        a = (n - i if reverse else i) * 2 * math.pi / n
        ops += [0 if i == 0 else 1, c(cx + r * math.cos(a)), c(cy + r * math.sin(a))]
        ops += [1, c(cx + r * math.cos(a)) + (1 if i % 3 == 0 else 0), c(cy + r * math.sin(a))]
    return ops + [3]


seed("ring_nonzero_polygons", 0x03, 64, 48, [0, 0, 0, 0], polygon(30, 22, 20.2, 40, False) + polygon(30, 22, 17.6, 40, True))
wide = circle(30, 22, 19.3) + circle(140, 22, 12.2) + circle(180, 22, 4.1)
seed("wide_sparse_rows", 0x03, 190, 48, [0, 0, 0, 0], wide)
