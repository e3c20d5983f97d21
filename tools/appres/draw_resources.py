#!/usr/bin/python3
"""Draws the viewer's images: program and document icons, the control's
cursors, the toolbar strips with their button tables, and the splash
picture. Everything is drawn here from simple shapes, so the pictures stay
editable as code.

Usage: draw_resources.py OUTPUT_FOLDER [--preview sheet.png]

--preview also writes every picture, enlarged, on one PNG sheet for looking at.

Writes, in OUTPUT_FOLDER:
  app.ico, doc.ico                   icons 182 and 183 (16, 32 and 48 pixels, 32-bit)
  cur901.cur ... cur911.cur          the view control's cursors (32 by 32, two colours)
  tbNNN.bmp, tbNNN.bin               toolbar strips (16 by 15 a button, 24-bit) and
                                     their button tables (version 1, width, height,
                                     count, command ids; 0 = separator)
  rbNNN.bmp                          the ribbon's image strips (24-bit, grey 192 is
                                     transparent): 110 and 111 the Home category's
                                     small (16 by 16) and large (32 by 32) images,
                                     115 and 114 the File category's, 112 the
                                     application button's picture (24 by 24)
  splash.bmp                         the splash picture (bitmap 342)
  fonts330.bmp                       the fonts page's two images (bitmap 330, 16 by 16
                                     each, 24-bit, grey 192 is transparent): 0 TrueType
                                     and other fonts, 1 Type 1 fonts
  pane333.bmp                        the navigation panes' three images (bitmap 333,
                                     16 by 16 each, 24-bit, grey 192 is transparent):
                                     0 an outline entry (and the outline pane), 1 a
                                     selected entry, 2 the pages pane
"""
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- canvas


class Canvas:
    """RGBA pixels, top row first; shapes are drawn with 4x4 supersampling
    where edges are not axis-aligned."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, color, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = color
        a = a / 255.0 * min(cover, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = int(round((c * a + p[i] * da * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def rect(self, x0, y0, x1, y1, color):
        """Fills [x0, x1) x [y0, y1) in whole pixels."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, color)

    def frame(self, x0, y0, x1, y1, color):
        self.rect(x0, y0, x1, y0 + 1, color)
        self.rect(x0, y1 - 1, x1, y1, color)
        self.rect(x0, y0, x0 + 1, y1, color)
        self.rect(x1 - 1, y0, x1, y1, color)

    def shape(self, inside, color, box=None):
        """Fills the points p for which inside(x, y) holds, with coverage
        from 4x4 samples per pixel."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)) + 1)):
                n = 0
                for sy in range(4):
                    for sx in range(4):
                        if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                            n += 1
                if n:
                    self.blend(x, y, color, n / 16.0)

    def polygon(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                (xi, yi), (xj, yj) = pts[i], pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        self.shape(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def disc(self, cx, cy, r, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, color):
        ri = r - width
        self.shape(lambda x, y: ri * ri <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color,
                   (cx - r, cy - r, cx + r, cy + r))

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)) + (255,)
            for x in range(self.w):
                self.px[y * self.w + x] = list(c)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y * other.w + x]
                if p[3]:
                    self.blend(ox + x, oy + y, tuple(p[:3]) + (255,), p[3] / 255.0)


# ---------------------------------------------------------------- file formats


def bmp24(c, background):
    """A bottom-up 24-bit BMP; transparent pixels take the background."""
    row = (c.w * 3 + 3) & ~3
    data = bytearray()
    for y in range(c.h - 1, -1, -1):
        line = bytearray()
        for x in range(c.w):
            r, g, b, a = c.px[y * c.w + x]
            t = a / 255.0
            r, g, b = (int(round(v * t + bg * (1 - t))) for v, bg in zip((r, g, b), background))
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40) + header + data


def dib32(c):
    """Icon image: 32-bit BGRA rows bottom-up, then the AND mask."""
    xor = bytearray()
    for y in range(c.h - 1, -1, -1):
        for x in range(c.w):
            r, g, b, a = c.px[y * c.w + x]
            xor += bytes((b, g, r, a))
    mask_row = ((c.w + 31) // 32) * 4
    mask = bytearray()
    for y in range(c.h - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(c.w):
            if c.px[y * c.w + x][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def dib1(c):
    """Cursor image, two colours: opaque dark pixels black, opaque light
    ones white, the rest transparent (AND 1, XOR 0)."""
    row = ((c.w + 31) // 32) * 4
    xor, andm = bytearray(), bytearray()
    for y in range(c.h - 1, -1, -1):
        xb, ab = bytearray(row), bytearray(row)
        for x in range(c.w):
            r, g, b, a = c.px[y * c.w + x]
            if a < 128:
                ab[x // 8] |= 0x80 >> (x % 8)
            elif r + g + b > 3 * 128:
                xb[x // 8] |= 0x80 >> (x % 8)
        xor += xb
        andm += ab
    header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    return header + palette + xor + andm


def icon_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for c in images:
        blob = dib32(c)
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def cursor_file(c, hotspot):
    blob = dib1(c)
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", c.w, c.h, 2, 0, hotspot[0], hotspot[1],
                                                      len(blob), 22) + blob


# ---------------------------------------------------------------- pictures

INK = (40, 40, 48, 255)
PAPER = (252, 252, 250, 255)
RED = (200, 40, 36, 255)
BLUE = (40, 96, 180, 255)
GREEN = (40, 150, 70, 255)
GREY = (130, 134, 142, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


def page_icon(size, accent):
    """A sheet with a folded corner, text lines and a coloured band."""
    c = Canvas(size, size)
    s = size / 32.0
    fold = 8 * s
    x0, y0, x1, y1 = 5 * s, 1.5 * s, 27 * s, 30.5 * s
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], GREY)
    c.polygon([(x0 + s, y0 + s), (x1 - fold - 0.4 * s, y0 + s), (x1 - s, y0 + fold + 0.4 * s), (x1 - s, y1 - s),
               (x0 + s, y1 - s)], PAPER)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], (210, 212, 216, 255))
    c.polygon([(x0 + s, 19 * s), (x1 - s, 19 * s), (x1 - s, 28.5 * s), (x0 + s, 28.5 * s)], accent)
    for i, width in enumerate((12, 16, 14, 16)):
        y = (7 + 3 * i) * s
        c.polygon([(8 * s, y), ((8 + width * 0.9) * s, y), ((8 + width * 0.9) * s, y + 1.3 * s), (8 * s, y + 1.3 * s)],
                  (150, 154, 162, 255))
    # A lens over the band: the viewer's mark.
    c.ring(16 * s, 23.5 * s, 3.6 * s, 1.4 * s, WHITE)
    c.line(18.6 * s, 26.1 * s, 21.5 * s, 29 * s, 1.6 * s, WHITE)
    return c


def cursor_canvas():
    return Canvas(32, 32)


def outlined(draw):
    """Draws a shape in white, one pixel larger, then in black: the
    two-colour cursor look that shows on any background."""
    c = cursor_canvas()
    draw(c, WHITE, 1.0)
    draw(c, BLACK, 0.0)
    return c


def hand(closed, pointing):
    def draw(c, color, grow):
        g = grow
        # palm
        c.polygon([(8 - g, 14 - g), (20 + g, 14 - g), (21 + g, 22), (18 + g, 29 + g), (11 - g, 29 + g), (7 - g, 21)],
                  color)
        if pointing:
            c.polygon([(11 - g, 2 - g), (14 + g, 2 - g), (14 + g, 16), (11 - g, 16)], color)
            c.disc(12.5, 2.5, 1.5 + g, color)
            fingers = [(15, 10), (18, 11)]
        elif closed:
            fingers = [(8, 12), (11, 11), (14, 11), (17, 12)]
        else:
            fingers = [(8, 7), (11, 4), (14, 4), (17, 6)]
        for fx, top in fingers:
            c.polygon([(fx - g, top - g), (fx + 3 + g, top - g), (fx + 3 + g, 16), (fx - g, 16)], color)
            c.disc(fx + 1.5, top + 0.5, 1.5 + g, color)
        # thumb
        c.polygon([(3 - g, 15 - g), (6 + g, 13 - g), (11 + g, 21), (8 - g, 23 + g)], color)
    c = outlined(draw)
    return c


def magnifier(mark):
    def draw(c, color, grow):
        g = grow
        c.ring(12, 12, 8 + g, 3 + 2 * g, color)
        c.line(17, 17, 27, 27, 4 + 2 * g, color)
        if color == BLACK:
            c.disc(12, 12, 5, WHITE)
        if color == BLACK and mark:
            if mark in "+-":
                c.rect(9, 11, 16, 13, BLACK)
            if mark == "+":
                c.rect(11, 9, 13, 16, BLACK)
            if mark == "updown":
                c.polygon([(12, 8), (15, 11), (9, 11)], BLACK)
                c.polygon([(12, 17), (15, 14), (9, 14)], BLACK)
    return outlined(draw)


def fullscreen_cursor():
    def draw(c, color, grow):
        g = grow
        c.rect(int(14 - g), int(3 - g), int(18 + g), int(29 + g), color)
        c.rect(int(3 - g), int(14 - g), int(29 + g), int(18 + g), color)
        for (ax, ay, bx, by, cx, cy) in ((16, 0, 11, 6, 21, 6), (16, 32, 11, 26, 21, 26),
                                          (0, 16, 6, 11, 6, 21), (32, 16, 26, 11, 26, 21)):
            c.polygon([(ax, ay), (bx - g, by), (cx + g, cy)], color)
    return outlined(draw)


class Scaled:
    """A canvas seen k times smaller: a 16-pixel picture's shapes drawn on
    it come out k times larger, as smooth as at their own size."""

    def __init__(self, canvas, k):
        self.c, self.k = canvas, k
        self.w, self.h = canvas.w // k, canvas.h // k

    def rect(self, x0, y0, x1, y1, color):
        k = self.k
        self.c.rect(int(x0 * k), int(y0 * k), int(x1 * k), int(y1 * k), color)

    def frame(self, x0, y0, x1, y1, color):
        k = self.k
        self.c.frame(int(x0 * k), int(y0 * k), int(x1 * k), int(y1 * k), color)

    def polygon(self, pts, color):
        self.c.polygon([(x * self.k, y * self.k) for x, y in pts], color)

    def disc(self, cx, cy, r, color):
        self.c.disc(cx * self.k, cy * self.k, r * self.k, color)

    def ring(self, cx, cy, r, width, color):
        self.c.ring(cx * self.k, cy * self.k, r * self.k, width * self.k, color)

    def line(self, x0, y0, x1, y1, width, color):
        k = self.k
        self.c.line(x0 * k, y0 * k, x1 * k, y1 * k, width * k, color)


# Toolbar button pictures, 16 by 15, each a function of a canvas.

def tb_page(c, x0=2, y0=1, x1=13, y1=14):
    c.rect(x0, y0, x1, y1, GREY)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PAPER)


def arrow(c, direction, color, cx=8, cy=7, size=4):
    if direction == "left":
        c.polygon([(cx - size, cy + 0.5), (cx + size / 2, cy - size + 0.5), (cx + size / 2, cy + size + 0.5)], color)
    elif direction == "right":
        c.polygon([(cx + size, cy + 0.5), (cx - size / 2, cy - size + 0.5), (cx - size / 2, cy + size + 0.5)], color)
    elif direction == "up":
        c.polygon([(cx + 0.5, cy - size), (cx - size + 0.5, cy + size / 2), (cx + size + 0.5, cy + size / 2)], color)
    else:
        c.polygon([(cx + 0.5, cy + size), (cx - size + 0.5, cy - size / 2), (cx + size + 0.5, cy - size / 2)], color)


def lens(c, sign):
    c.ring(6.5, 6.5, 5, 1.6, INK)
    c.disc(6.5, 6.5, 3.4, (235, 242, 252, 255))
    c.line(10, 10, 14.5, 14.5, 2.4, INK)
    if sign:
        c.rect(4, 6, 10, 8, BLUE)
        if sign == "+":
            c.rect(6, 4, 8, 10, BLUE)


def clear(c, x0, y0, x1, y1):
    """Makes [x0, x1) x [y0, y1) transparent again."""
    if isinstance(c, Scaled):
        c, x0, y0, x1, y1 = c.c, x0 * c.k, y0 * c.k, x1 * c.k, y1 * c.k
    for y in range(max(0, y0), min(c.h, y1)):
        for x in range(max(0, x0), min(c.w, x1)):
            c.px[y * c.w + x] = [0, 0, 0, 0]


def text_lines(c, x0, y0, x1, n, step=2):
    for i in range(n):
        c.rect(x0, y0 + i * step, x1 - (i % 2) * 2, y0 + i * step + 1, (120, 124, 132, 255))


BUTTONS = {
    57601: lambda c: (c.polygon([(1, 4), (6, 4), (7, 5), (14, 5), (14, 13), (1, 13)], (206, 160, 60, 255)),
                      c.polygon([(3, 7), (15, 7), (13, 13), (1, 13)], (240, 200, 96, 255))),
    57607: lambda c: (c.rect(4, 1, 12, 6, PAPER), c.frame(4, 1, 12, 6, GREY), c.rect(1, 6, 15, 12, GREY),
                      c.rect(2, 7, 14, 11, (200, 202, 208, 255)), c.rect(4, 10, 12, 14, PAPER),
                      c.frame(4, 10, 12, 14, GREY), c.rect(12, 8, 13, 9, GREEN)),
    57612: lambda c: (c.rect(1, 3, 15, 13, PAPER), c.frame(1, 3, 15, 13, INK),
                      c.line(1.5, 3.5, 8, 9, 1.2, INK), c.line(14.5, 3.5, 8, 9, 1.2, INK)),
    57634: lambda c: (tb_page(c, 1, 1, 10, 11), text_lines(c, 3, 3, 8, 4), tb_page(c, 6, 4, 15, 14),
                      text_lines(c, 8, 6, 13, 4)),
    57636: lambda c: (tb_page(c, 1, 0, 11, 13), text_lines(c, 3, 2, 9, 5), lens(c, None)),
    32783: lambda c: (arrow(c, "left", GREEN, 6, 7, 5), c.rect(8, 6, 14, 9, GREEN)),
    32782: lambda c: (arrow(c, "right", GREEN, 10, 7, 5), c.rect(2, 6, 8, 9, GREEN)),
    32777: lambda c: (c.rect(3, 2, 5, 13, BLUE), arrow(c, "left", BLUE, 9, 7, 5)),
    32778: lambda c: arrow(c, "left", BLUE, 8, 7, 5),
    328: lambda c: (tb_page(c), c.rect(5, 5, 10, 6, INK), c.rect(5, 8, 10, 9, INK)),
    32779: lambda c: arrow(c, "right", BLUE, 8, 7, 5),
    32780: lambda c: (c.rect(11, 2, 13, 13, BLUE), arrow(c, "right", BLUE, 7, 7, 5)),
    32784: lambda c: lens(c, "+"),
    329: lambda c: (lens(c, None), c.rect(5, 6, 9, 7, INK)),
    32785: lambda c: lens(c, "-"),
    32791: lambda c: (tb_page(c), c.rect(5, 4, 7, 11, INK), c.rect(8, 4, 10, 11, INK)),
    32792: lambda c: (tb_page(c, 2, 1, 14, 14), arrow(c, "left", BLUE, 5, 7, 2.5), arrow(c, "right", BLUE, 11, 7, 2.5),
                      c.rect(6, 7, 10, 8, BLUE)),
    32793: lambda c: (tb_page(c, 3, 0, 13, 15), arrow(c, "up", BLUE, 8, 4, 2.5), arrow(c, "down", BLUE, 8, 10, 2.5),
                      c.rect(7, 5, 9, 10, BLUE)),
    32786: lambda c: (tb_page(c, 4, 1, 12, 14), text_lines(c, 6, 3, 10, 5)),
    32787: lambda c: (tb_page(c, 0, 2, 8, 13), tb_page(c, 8, 2, 16, 13), text_lines(c, 2, 4, 6, 4),
                      text_lines(c, 10, 4, 14, 4)),
    32788: lambda c: (tb_page(c, 4, 0, 12, 7), tb_page(c, 4, 8, 12, 15)),
    32789: lambda c: (tb_page(c, 0, 3, 6, 12), tb_page(c, 10, 3, 16, 12), c.rect(7, 7, 9, 8, RED)),
    32790: lambda c: (tb_page(c, 4, 0, 12, 6), tb_page(c, 4, 9, 12, 15), c.rect(7, 7, 9, 8, RED)),
    32795: lambda c: (c.ring(8, 8, 6, 2, BLUE), c.rect(0, 8, 8, 15, (0, 0, 0, 0)), c.polygon([(1, 8), (7, 8), (4, 12)], BLUE)),
    32794: lambda c: (c.ring(8, 8, 6, 2, BLUE), c.rect(8, 8, 16, 15, (0, 0, 0, 0)), c.polygon([(9, 8), (15, 8), (12, 12)], BLUE)),
    32796: lambda c: hand_small(c),
    32797: lambda c: (c.rect(7, 1, 9, 14, INK), c.rect(5, 1, 11, 2, INK), c.rect(5, 13, 11, 14, INK)),
    332: lambda c: (c.rect(1, 3, 15, 12, PAPER), c.frame(1, 3, 15, 12, GREY), c.rect(3, 5, 4, 10, INK)),
    32772: lambda c: (lens(c, None), arrow(c, "right", GREEN, 12, 3, 3)),
    32798: lambda c: (c.frame(1, 1, 15, 14, INK), lens(c, "+")),
    32799: lambda c: (lens(c, None), arrow(c, "up", BLUE, 13, 3, 2.5), arrow(c, "down", BLUE, 13, 11, 2.5)),
    32800: lambda c: (c.rect(1, 4, 15, 13, INK), c.rect(4, 2, 8, 4, INK), c.disc(8, 8.5, 3.2, (200, 210, 230, 255)),
                      c.ring(8, 8.5, 3.2, 1, WHITE)),
    57648: lambda c: (c.rect(1, 1, 11, 10, GREY), c.rect(2, 3, 10, 9, PAPER), c.rect(5, 5, 15, 14, BLUE),
                      c.rect(6, 7, 14, 13, PAPER)),
    57664: lambda c: (c.disc(8, 7.5, 6.5, BLUE), c.rect(7, 6, 9, 12, WHITE), c.rect(7, 3, 9, 5, WHITE)),
    32830: lambda c: (tb_page(c, 1, 1, 10, 14), c.rect(11, 1, 15, 14, (200, 204, 212, 255)),
                      c.rect(12, 3, 14, 4, INK), c.rect(12, 6, 14, 7, INK), c.rect(12, 9, 14, 10, INK)),
    # Undo and Redo: the upper half of a ring ending in an arrowhead that
    # points back (left) or on (right).
    57643: lambda c: (c.ring(9, 11, 5.5, 2, BLUE), clear(c, 0, 11, 16, 16),
                      c.polygon([(0.5, 9), (7.5, 9), (4, 13.5)], BLUE)),
    57644: lambda c: (c.ring(7, 11, 5.5, 2, BLUE), clear(c, 0, 11, 16, 16),
                      c.polygon([(8.5, 9), (15.5, 9), (12, 13.5)], BLUE)),
}


def printer(c):
    BUTTONS[57607](c)


# The ribbon's own pictures (commands of the application menu and the Home
# category that no toolbar shows).
RIBBON_PICTURES = {
    "properties": lambda c: (tb_page(c, 2, 1, 12, 15), text_lines(c, 4, 4, 10, 5),
                             c.disc(11.5, 11.5, 4, BLUE), c.rect(11, 10, 12, 14, WHITE), c.rect(11, 8, 12, 9, WHITE)),
    "quick print": lambda c: (printer(c), c.polygon([(11, 0), (15, 0), (12.5, 3), (15, 3), (9.5, 8), (11, 4), (9, 4)],
                                                     (235, 170, 30, 255))),
    "print setup": lambda c: (printer(c), c.disc(12, 12, 3.8, GREY), c.disc(12, 12, 1.5, WHITE)),
    "exit": lambda c: (c.rect(2, 1, 10, 15, (150, 100, 60, 255)), c.rect(3, 2, 9, 14, (196, 150, 100, 255)),
                       c.rect(7, 8, 8, 9, INK), c.polygon([(16, 8), (11, 3.5), (11, 12.5)], GREEN),
                       c.rect(8, 7, 12, 10, GREEN)),
    "select": lambda c: ([c.rect(x, 2, x + 2, 3, INK) for x in range(1, 14, 3)],
                         [c.rect(x, 12, x + 2, 13, INK) for x in range(1, 14, 3)],
                         [c.rect(1, y, 2, y + 2, INK) for y in range(2, 12, 3)],
                         [c.rect(14, y, 15, y + 2, INK) for y in range(2, 12, 3)],
                         c.polygon([(7, 5), (7, 15.5), (9.3, 13), (11, 16), (12.5, 15.3), (10.8, 12.3), (14, 12)],
                                   WHITE),
                         c.polygon([(7.8, 6.8), (7.8, 13.8), (9.5, 11.8), (11.3, 14.8), (11.7, 14.5), (10, 11.5),
                                    (12.4, 11.3)], INK)),
    "blank": lambda c: None,
}


def picture(name):
    """A picture by command id or by name of the ribbon's own."""
    return BUTTONS[name] if isinstance(name, int) else RIBBON_PICTURES[name]


# Ribbon image strips: bitmap id -> (cell size, pictures by index). The
# indexes are the elements' image numbers; the Home category's unused
# places stay empty.
RIBBON_FILE = ["properties", 57601, 57607, "quick print", "print setup", "exit"]
RIBBON_HOME = [57664, "blank", "blank", "blank", 57636, "blank", "blank", "select", "blank", "blank", 57643, 57644]
RIBBON_STRIPS = {115: (16, RIBBON_FILE), 114: (32, RIBBON_FILE), 110: (16, RIBBON_HOME), 111: (32, RIBBON_HOME)}


def ribbon_strip(size, names):
    strip = Canvas(size * len(names), size)
    for i, name in enumerate(names):
        cell = Canvas(size, size)
        picture(name)(Scaled(cell, size // 16) if size > 16 else cell)
        strip.paste(cell, size * i, 0)
    return strip


def hand_small(c):
    c.rect(4, 6, 12, 14, (236, 196, 160, 255))
    for fx, top in ((4, 3), (6, 1), (8, 1), (10, 2)):
        c.rect(fx, top, fx + 2, 7, (236, 196, 160, 255))
    c.rect(1, 7, 4, 9, (236, 196, 160, 255))
    c.frame(4, 6, 12, 14, (150, 100, 70, 255))


# Toolbar resources: id -> buttons (0 = separator).
TOOLBARS = {
    182: [57601, 57607, 57612, 0, 57634, 57636, 0, 32783, 32782],
    339: [32777, 32778, 328, 32779, 32780],
    324: [32784, 329, 32785, 0, 32791, 32792, 32793],
    326: [32786, 32787, 0, 32788, 32789, 32790],
    327: [32795, 32794],
    325: [32796, 32797],
    340: [332, 32772],
    331: [32798, 32799, 32800, 57648, 57664],
    334: [32830],
}

TOOLBAR_BACKGROUND = (192, 192, 192)  # the system's button face of the classic palette: shown as transparent


def toolbar(buttons):
    images = [b for b in buttons if b]
    strip = Canvas(16 * len(images), 15)
    for i, command in enumerate(images):
        cell = Canvas(16, 15)
        BUTTONS[command](cell)
        strip.paste(cell, 16 * i, 0)
    table = struct.pack("<HHHH", 1, 16, 15, len(buttons)) + b"".join(struct.pack("<H", b) for b in buttons)
    return bmp24(strip, TOOLBAR_BACKGROUND), table


def splash():
    """400 by 240: a dark band, a fan of pages; the program draws its name
    at (124, 85) and the version at (126, 114) in white."""
    c = Canvas(400, 240)
    c.gradient((24, 44, 78), (10, 18, 34))
    for i, (dx, tone) in enumerate(((0, 210), (10, 228), (20, 246))):
        x0, y0 = 14 + dx, 60 + dx
        c.polygon([(x0, y0), (x0 + 62, y0), (x0 + 78, y0 + 16), (x0 + 78, y0 + 104), (x0, y0 + 104)],
                  (tone, tone, tone + 6 if tone < 249 else 255, 255))
    x0, y0 = 34, 80
    for i in range(7):
        c.rect(x0 + 8, y0 + 24 + 8 * i, x0 + 60 - (i % 3) * 8, y0 + 27 + 8 * i, (150, 156, 168, 255))
    c.rect(x0 + 8, y0 + 10, x0 + 44, y0 + 16, RED)
    c.ring(x0 + 56, y0 + 78, 14, 4, (40, 96, 180, 255))
    c.line(x0 + 66, y0 + 88, x0 + 80, y0 + 102, 6, (40, 96, 180, 255))
    c.rect(126, 140, 380, 142, (200, 40, 36, 255))
    c.rect(0, 214, 400, 240, (8, 12, 22, 255))
    return bmp24(c, (0, 0, 0))


def letter_t(c, x, y, size, color):
    """A block "T" whose bar is size wide, its top-left corner at (x, y)."""
    stem = max(2, size // 4)
    c.rect(x, y, x + size, y + stem, color)
    c.rect(x + (size - stem) // 2, y, x + (size + stem) // 2, y + size, color)


def font_images():
    """Image 0: two overlapping T (TrueType and other fonts); image 1: a T
    with a red 1 (Type 1 fonts)."""
    strip = Canvas(32, 16)
    letter_t(strip, 1, 2, 10, GREY)
    letter_t(strip, 5, 5, 10, BLUE)
    letter_t(strip, 16 + 1, 3, 10, INK)
    strip.rect(16 + 11, 5, 16 + 13, 15, RED)
    strip.rect(16 + 9, 6, 16 + 11, 8, RED)
    strip.rect(16 + 9, 13, 16 + 15, 15, RED)
    return bmp24(strip, TOOLBAR_BACKGROUND)


def pane_images():
    """Image 0: a blue bookmark ribbon on a page (outline entries, the
    outline pane); image 1: the same ribbon in red (selected entry); image 2:
    two page thumbnails, one behind the other (the pages pane)."""
    strip = Canvas(48, 16)
    for i, ribbon in enumerate((BLUE, RED)):
        x = 16 * i
        strip.rect(x + 2, 1, x + 13, 15, GREY)
        strip.rect(x + 3, 2, x + 12, 14, PAPER)
        for y in (4, 7, 10):
            strip.rect(x + 4, y, x + 7, y + 1, (150, 154, 162, 255))
        # The ribbon hangs over the page's top edge, its end notched.
        strip.rect(x + 8, 0, x + 12, 12, ribbon)
        strip.rect(x + 8, 12, x + 9, 14, ribbon)
        strip.rect(x + 11, 12, x + 12, 14, ribbon)
    x = 32
    strip.rect(x + 5, 0, x + 15, 12, GREY)
    strip.rect(x + 6, 1, x + 14, 11, PAPER)
    strip.rect(x + 1, 3, x + 11, 16, GREY)
    strip.rect(x + 2, 4, x + 10, 15, PAPER)
    strip.rect(x + 3, 6, x + 5, 13, (102, 102, 102, 255))
    strip.rect(x + 6, 6, x + 9, 9, BLUE)
    return strip


def png(c, background):
    raw = bytearray()
    for y in range(c.h):
        raw.append(0)
        for x in range(c.w):
            r, g, b, a = c.px[y * c.w + x]
            t = a / 255.0
            raw += bytes(int(round(v * t + bg * (1 - t))) for v, bg in zip((r, g, b), background))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", c.w, c.h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def scaled(c, k):
    s = Canvas(c.w * k, c.h * k)
    for y in range(s.h):
        for x in range(s.w):
            s.px[y * s.w + x] = list(c.px[(y // k) * c.w + x // k])
    return s


def preview(path, pictures):
    """Rows of pictures, each enlarged by its factor, on a grey-green sheet."""
    rows = []
    for row in pictures:
        cells = [scaled(c, k) for c, k in row]
        rows.append(cells)
    width = max(sum(c.w + 8 for c in r) for r in rows) + 8
    height = sum(max(c.h for c in r) + 8 for r in rows) + 8
    sheet = Canvas(width, height, (110, 160, 140, 255))
    y = 8
    for r in rows:
        x = 8
        for c in r:
            sheet.paste(c, x, y)
            x += c.w + 8
        y += max(c.h for c in r) + 8
    with open(path, "wb") as f:
        f.write(png(sheet, (110, 160, 140)))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        path = os.path.join(out, name)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old != data:  # unchanged files keep their time: no resource rebuild
            with open(path, "wb") as f:
                f.write(data)

    write("app.ico", icon_file([page_icon(s, RED) for s in (16, 32, 48)]))
    write("doc.ico", icon_file([page_icon(s, BLUE) for s in (16, 32, 48)]))
    write("cur901.cur", cursor_file(hand(False, True), (12, 1)))
    write("cur902.cur", cursor_file(hand(False, False), (12, 14)))
    write("cur903.cur", cursor_file(hand(True, False), (12, 14)))
    write("cur904.cur", cursor_file(fullscreen_cursor(), (16, 16)))
    write("cur909.cur", cursor_file(magnifier("+"), (12, 12)))
    write("cur910.cur", cursor_file(magnifier("-"), (12, 12)))
    write("cur911.cur", cursor_file(magnifier("updown"), (12, 12)))
    for ident, buttons in TOOLBARS.items():
        bmp, table = toolbar(buttons)
        write("tb%d.bmp" % ident, bmp)
        write("tb%d.bin" % ident, table)
    for ident, (size, names) in RIBBON_STRIPS.items():
        write("rb%d.bmp" % ident, bmp24(ribbon_strip(size, names), TOOLBAR_BACKGROUND))
    write("rb112.bmp", bmp24(page_icon(24, RED), TOOLBAR_BACKGROUND))
    write("splash.bmp", splash())
    write("fonts330.bmp", font_images())
    write("pane333.bmp", bmp24(pane_images(), TOOLBAR_BACKGROUND))
    if len(sys.argv) > 3 and sys.argv[2] == "--preview":
        strips = []
        for ident, buttons in TOOLBARS.items():
            strip = Canvas(16 * len([b for b in buttons if b]), 15, TOOLBAR_BACKGROUND + (255,))
            for i, command in enumerate([b for b in buttons if b]):
                cell = Canvas(16, 15)
                BUTTONS[command](cell)
                strip.paste(cell, 16 * i, 0)
            strips.append([(strip, 4)])
        strips += [[(ribbon_strip(size, names), 4 if size == 16 else 2)] for size, names in RIBBON_STRIPS.values()]
        preview(sys.argv[3], [[(page_icon(s, RED), 4) for s in (16, 32, 48)] + [(page_icon(32, BLUE), 4)],
                              [(pane_images(), 8)],
                              [(cur, 3) for cur in (hand(False, True), hand(False, False), hand(True, False),
                                                    fullscreen_cursor(), magnifier("+"), magnifier("-"),
                                                    magnifier("updown"))]] + strips)


if __name__ == "__main__":
    main()
