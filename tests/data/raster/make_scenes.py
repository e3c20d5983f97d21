#!/usr/bin/python3
# Draws the reference scenes of tests/raster/SceneTest.cpp with cairo, an
# independent rasteriser, and writes them as 8-bit grey PGM files. The scene
# geometry here and in the test must stay the same.
# Run: /usr/bin/python3 tests/data/raster/make_scenes.py
import math
import os

import cairo

SIZE = 64
HERE = os.path.dirname(os.path.abspath(__file__))


def star(ctx):
    for k in range(5):
        a = -math.pi / 2 + k * 4 * math.pi / 5
        x, y = 32 + 28 * math.cos(a), 32 + 28 * math.sin(a)
        if k == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    # Four cubic quarter arcs, as the rasteriser's own paths would give.
    k = 0.5522847498 * r
    ctx.move_to(cx + r, cy)
    ctx.curve_to(cx + r, cy + k, cx + k, cy + r, cx, cy + r)
    ctx.curve_to(cx - k, cy + r, cx - r, cy + k, cx - r, cy)
    ctx.curve_to(cx - r, cy - k, cx - k, cy - r, cx, cy - r)
    ctx.curve_to(cx + k, cy - r, cx + r, cy - k, cx + r, cy)
    ctx.close_path()


def scene_star_nonzero(ctx):
    star(ctx)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.fill()


def scene_star_evenodd(ctx):
    star(ctx)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()


def scene_circle(ctx):
    circle(ctx, 30.3, 33.7, 22.5)
    ctx.fill()


def scene_stroke_round(ctx):
    ctx.move_to(10, 50)
    ctx.line_to(30, 12)
    ctx.line_to(52, 44)
    ctx.set_line_width(7)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()


def scene_stroke_miter_square(ctx):
    ctx.move_to(12, 12)
    ctx.line_to(52, 20)
    ctx.line_to(20, 50)
    ctx.set_line_width(5)
    ctx.set_line_cap(cairo.LINE_CAP_SQUARE)
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    ctx.set_miter_limit(10)
    ctx.stroke()


def scene_dash(ctx):
    ctx.move_to(6, 20)
    ctx.line_to(58, 20)
    ctx.line_to(58, 56)
    ctx.set_line_width(4)
    ctx.set_dash([8, 4], 3)
    ctx.stroke()


def scene_clip(ctx):
    circle(ctx, 32, 32, 20)
    ctx.clip()
    ctx.rectangle(8, 20, 48, 30)
    ctx.fill()


def scene_image(ctx):
    data = bytearray(4 * 4 * 4)
    for y in range(4):
        for x in range(4):
            v = 0 if (x + y) % 2 == 0 else 255
            if x == 3 and y == 0:
                v = 100
            i = (y * 4 + x) * 4
            data[i:i + 4] = bytes([v, v, v, 255])
    img = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_RGB24, 4, 4, 16)
    ctx.translate(16, 16)
    ctx.scale(8, 8)
    ctx.set_source_surface(img, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_NEAREST)
    ctx.paint()


SCENES = {
    "star_nonzero": scene_star_nonzero,
    "star_evenodd": scene_star_evenodd,
    "circle": scene_circle,
    "stroke_round": scene_stroke_round,
    "stroke_miter_square": scene_stroke_miter_square,
    "dash": scene_dash,
    "clip": scene_clip,
    "image": scene_image,
}


def main():
    for name, draw in SCENES.items():
        surface = cairo.ImageSurface(cairo.FORMAT_RGB24, SIZE, SIZE)
        ctx = cairo.Context(surface)
        ctx.set_source_rgb(1, 1, 1)
        ctx.paint()
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_antialias(cairo.ANTIALIAS_GRAY)
        draw(ctx)
        surface.flush()
        stride, buf = surface.get_stride(), surface.get_data()
        grey = bytearray(SIZE * SIZE)
        for y in range(SIZE):
            for x in range(SIZE):
                grey[y * SIZE + x] = buf[y * stride + x * 4 + 1]  # green channel
        with open(os.path.join(HERE, "scene_%s.pgm" % name), "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (SIZE, SIZE))
            f.write(bytes(grey))


if __name__ == "__main__":
    main()
