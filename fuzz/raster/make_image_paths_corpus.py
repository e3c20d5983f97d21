#!/usr/bin/python3
# Writes the seed inputs of the image_paths fuzz target (fuzz/corpus/image_paths):
# one per line path (unscaled, integer scales, quarter turn, rows shifted, a
# few pixels larger), per state (clip rectangle and path, fill alpha, blend,
# soft mask) and a source that runs out of rows. Layout as in ImagePathsFuzz.cpp.
import os
import random

random.seed(5)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'corpus', 'image_paths')


def seed(mode, aa, alpha, op, state, bw, bh, iw, ih, shape, mat, clip, fill_alpha, fill, avail, n):
    head = [mode | (aa << 2) | (alpha << 3) | (op << 4), state, bw - 1, bh - 1, iw - 1, ih - 1, shape]
    body = mat + clip + [fill_alpha] + fill + [avail]
    return bytes(head + body + [random.randrange(256) for _ in range(n)])


# Matrix bytes: a scale byte below 64 is the integer (v % 16) - 8 (plus 0.5 from
# 32 on), times 4; a coordinate byte v is (v - 100) / 4.
seeds = [
    seed(3, 1, 0, 0, 0, 40, 30, 16, 12, 4, [0, 0, 100, 100, 118, 114], [100] * 6, 255, [200, 40, 90], 0, 64),
    seed(2, 0, 1, 1, 1, 40, 30, 8, 6, 0, [11, 10, 100, 100, 110, 106], [90, 92, 160, 150, 0, 0], 255, [1, 2, 3], 0, 80),
    seed(1, 1, 0, 2, 2, 40, 30, 12, 10, 1, [12, 5, 100, 100, 196, 110], [80, 84, 210, 110, 150, 190], 200, [0, 0, 0], 0, 60),
    seed(3, 0, 1, 3, 4, 40, 30, 20, 14, 2, [9, 11, 120, 100, 120, 110], [100] * 6, 150, [10, 200, 30], 0, 60),
    seed(0, 1, 0, 0, 8, 40, 30, 30, 20, 0, [2, 3, 100, 100, 104, 104], [100] * 6, 128, [90, 90, 90], 0, 60),
    seed(2, 1, 1, 0, 16, 40, 30, 16, 12, 4, [0, 0, 100, 100, 118, 114], [100] * 6, 255, [5, 5, 5], 205, 64),
    seed(1, 0, 0, 0, 3, 40, 30, 16, 12, 4, [0, 0, 100, 100, 130, 140], [70, 70, 220, 170, 100, 210], 255, [5, 5, 5], 207, 64),
    seed(3, 1, 1, 1, 0, 40, 30, 9, 9, 5, [12, 12, 108, 96, 120, 120], [100] * 6, 255, [5, 5, 5], 0, 64),
    seed(3, 0, 0, 0, 1, 40, 30, 18, 12, 6, [102, 101, 100, 100, 104, 106], [90, 92, 160, 150, 0, 0], 255, [5, 5, 5], 0, 64),
    seed(3, 1, 1, 0, 0, 40, 30, 30, 20, 6, [103, 98, 100, 100, 110, 140], [100] * 6, 255, [5, 5, 5], 0, 64),
]
os.makedirs(out, exist_ok=True)
for i, s in enumerate(seeds):
    with open(os.path.join(out, 'seed%02d' % i), 'wb') as f:
        f.write(s)
