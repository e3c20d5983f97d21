#!/usr/bin/python3
# Writes the seed inputs of the stroke_paths fuzz target (fuzz/corpus/stroke_paths):
# wide anti-aliased strokes (polylines, curves, closed shapes) under each cap,
# join, clip and matrix shape, dashed and adjusted ones, and hairlines.
# Layout as in StrokePathsFuzz.cpp; a coordinate byte v is (v - 40) / 4.
import os

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'corpus', 'stroke_paths')


def c(v):
    """Byte of the coordinate v (quarter steps from -10)."""
    return max(0, min(243, int(round(v * 4)) + 40))


def seed(mode, aa, alpha, clip, dash, adjust, w, h, width, style, miter, shape, mat, clip_pts, dash_bytes, ops):
    head = [mode | (aa << 2) | (alpha << 3) | (clip << 4) | (dash << 6) | (adjust << 7), w - 1, h - 1, width, style,
            miter, shape]
    return bytes(head + [c(v) for v in mat] + [c(v) for v in clip_pts] + dash_bytes + ops)


def move(x, y):
    return [0, c(x), c(y)]


def line(x, y):
    return [1, c(x), c(y)]


def curve(*pts):
    return [2] + [c(v) for v in pts]


CLOSE = [3]
ident = [0, 0, 0, 0, 0, 0]
clip_pts = [5.5, 3.25, 50.75, 40.5, 20, 45]
dash = [56, 28, 5]
zigzag = move(2, 2) + line(8, 44) + line(14, 2) + line(20, 44) + line(26, 2)
circle = move(50, 24) + curve(50, 35, 41, 44, 30, 44) + curve(19, 44, 10, 35, 10, 24) + \
    curve(10, 13, 19, 4, 30, 4) + curve(41, 4, 50, 13, 50, 24) + CLOSE
walk = move(30, 20) + line(34, 26) + line(29, 31) + line(22, 27) + line(25, 18) + line(33, 12)
seeds = [
    seed(2, 1, 0, 0, 0, 0, 60, 48, 96, 3, 160, 0, ident, clip_pts, dash, zigzag),      # round joins
    seed(3, 1, 0, 1, 0, 0, 60, 48, 48, 0, 160, 0, ident, clip_pts, dash, circle),      # miter circle, clipped
    seed(1, 1, 1, 2, 0, 0, 60, 48, 24, 0x80 | 5, 2, 2, [4, 0, 0, 0, 30, 20], clip_pts, dash, walk),
    seed(2, 1, 0, 0, 1, 0, 60, 48, 64, 1, 160, 1, [4, 0, 0, 0, 0, 47], clip_pts, dash, circle),   # dashed, flipped
    seed(3, 1, 1, 0, 0, 1, 60, 48, 16, 2, 160, 0, ident, clip_pts, dash,
         move(5, 10.3) + line(55, 10.3) + move(12.2, 3) + line(12.2, 45)),                  # stroke adjustment
    seed(2, 1, 0, 1, 0, 0, 60, 48, 201, 0, 160, 3, [5, 1, 2, 3, 4, 6], clip_pts, dash, zigzag),   # very thin
    seed(1, 0, 0, 0, 0, 0, 60, 48, 0, 0, 160, 0, ident, clip_pts, dash, zigzag + walk),  # hairlines
    seed(0, 0, 0, 1, 0, 0, 60, 48, 0, 0, 160, 2, [5, 0, 0, 0, 30, 20], clip_pts, dash, circle),  # 1-bit hairlines
    # A subnormal width on a path whose ends are subnormal heights apart: an
    # outline edge's slope overflows (codes 251 = 5e-310, 250 = -1e-309).
    seed(2, 1, 0, 0, 0, 0, 60, 48, 255, 0, 160, 0, ident, clip_pts, dash, [0, c(20), 251, 1, c(50), 250]),
    # A thin miter circle across the whole target: filled as one ring outline.
    seed(3, 1, 0, 0, 0, 0, 60, 48, 40, 0, 160, 0, ident, clip_pts, dash,
         move(52, 24) + curve(52, 36, 42, 46, 30, 46) + curve(18, 46, 8, 36, 8, 24) +
         curve(8, 12, 18, 2, 30, 2) + curve(42, 2, 52, 12, 52, 24) + CLOSE),
    # Rows drawn from runs of known coverage: a blend function (style bit 6)
    # over colour, and with stroke alpha onto grey with an alpha plane; long
    # whole runs of a nearly level wide line.
    seed(2, 1, 0, 0, 0, 0, 60, 48, 96, 0x40 | 3, 160, 0, ident, clip_pts, dash, zigzag),
    seed(1, 1, 1, 1, 0, 0, 60, 48, 80, 0xC0 | 5, 160, 0, ident, clip_pts, dash, zigzag + walk),
    seed(3, 1, 0, 0, 0, 0, 60, 48, 48, 1, 160, 0, ident, clip_pts, dash, move(3, 20) + line(57, 23) + line(4, 33)),
]
os.makedirs(out, exist_ok=True)
for i, s in enumerate(seeds):
    with open(os.path.join(out, 'seed%02d' % i), 'wb') as f:
        f.write(s)
