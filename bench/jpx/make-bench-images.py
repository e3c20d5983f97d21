#!/usr/bin/python3
"""Writes the benchmark's 2-megapixel source (1632 x 1224 RGB: smooth
gradients, stripes and a little noise, like a photo with some detail) as a
PPM file: make-bench-images.py OUT.ppm [WIDTH HEIGHT] (other sizes for the
memory check of large images)."""
import math
import random
import sys

W, H = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (1632, 1224)
rnd = random.Random(3)
px = bytearray(W * H * 3)
i = 0
for y in range(H):
    for x in range(W):
        r = int(128 + 100 * math.sin(x / 37.0 + y / 53.0))
        g = (x * y // 97) % 256
        b = (x + 2 * y) % 256
        n = rnd.randint(-6, 6)
        px[i] = max(0, min(255, r + n))
        px[i + 1] = max(0, min(255, g + n))
        px[i + 2] = max(0, min(255, b - n))
        i += 3
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (W, H) + px)
