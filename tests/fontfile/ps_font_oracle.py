#!/usr/bin/python3
"""TrueType fonts written as PostScript fonts, drawn by Ghostscript.

For each TrueType font given, fontconv writes a Type 42 font, a CIDFontType 2
font and a Type 0 font of Type 42 descendants. Ghostscript (used only as a
PostScript interpreter) shows the printable ASCII glyphs, each in a cell of
its own, through each of them; FreeType (through Pillow) draws the same glyphs
from the source font at the same places. Both are drawn without
anti-aliasing; a pixel counts as wrong when neither it nor one of its
neighbours in the other image has the same ink (the two rasterisers round
edges differently). A wrong glyph or a misplaced one makes thousands of
wrong pixels; at most 0.5% of the reference ink may differ.

Usage: ps_font_oracle.py FONTCONV FONT...
"""
import os
import shutil
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SIZE = 40
COLS = 16
CHARS = [chr(c) for c in range(33, 127)]


def layout():
    rows = (len(CHARS) + COLS - 1) // COLS
    w, h = COLS * SIZE * 2, rows * SIZE * 2
    places = [((i % COLS) * SIZE * 2 + SIZE // 2, (i // COLS) * SIZE * 2 + SIZE * 3 // 2) for i in range(len(CHARS))]
    return w, h, places


def reference(path, w, h, places):
    img = Image.new('L', (w, h), 255)
    draw = ImageDraw.Draw(img)
    draw.fontmode = '1'
    font = ImageFont.truetype(path, SIZE)
    for ch, (x, y) in zip(CHARS, places):
        draw.text((x, y), ch, font=font, fill=0, anchor='ls')
    return img


def page(resource, setup, codes, h, places):
    lines = ['(%s) run' % resource, setup, '/Shown findfont %d scalefont setfont' % SIZE]
    for code, (x, y) in zip(codes, places):
        lines.append('%d %d moveto <%s> show' % (x, h - y, code))
    lines.append('showpage')
    return '\n'.join(lines) + '\n'


def ghostscript(ps, w, h, tmp):
    src, out = os.path.join(tmp, 'page.ps'), os.path.join(tmp, 'page.pgm')
    with open(src, 'w') as f:
        f.write(ps)
    # -dNOSAFER: the page reads the font file beside it.
    r = subprocess.run(['gs', '-q', '-dNOPAUSE', '-dBATCH', '-dNOSAFER', '-sDEVICE=pgmraw', '-r72',
                        '-g%dx%d' % (w, h), '-dTextAlphaBits=1', '-dGraphicsAlphaBits=1',
                        '-sOutputFile=' + out, src], capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        return None, (r.stdout + r.stderr).strip()[-300:]
    return Image.open(out).convert('L'), None


def wrong_pixels(a, b):
    ink_a = a.point(lambda v: 255 if v < 128 else 0)
    ink_b = b.point(lambda v: 255 if v < 128 else 0)
    grow_a, grow_b = ink_a.filter(ImageFilter.MaxFilter(3)), ink_b.filter(ImageFilter.MaxFilter(3))
    # Ink in one with no ink near it in the other, both ways.
    extra = ImageChops.subtract(ink_a, grow_b)
    missing = ImageChops.subtract(ink_b, grow_a)
    bad = ImageChops.lighter(extra, missing)
    return bad.histogram()[255], ink_b.histogram()[255]


def main():
    fontconv, fonts = sys.argv[1], sys.argv[2:]
    if not shutil.which('gs'):
        print('Ghostscript (gs) is not installed: scripts/install-deps.sh installs it')
        return 1
    w, h, places = layout()
    problems, checked = [], 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in fonts:
            font = TTFont(path)
            cmap, gids = font.getBestCmap(), font.getReverseGlyphMap()
            try:
                codes_gid = ['%04x' % gids[cmap[ord(c)]] for c in CHARS]
            except KeyError:
                problems.append('%s: lacks a printable ASCII glyph' % path)
                continue
            ref = reference(path, w, h, places)
            kinds = [
                # Type 42: one-byte codes through the font's first cmap subtable.
                ('type42', '', ['%02x' % ord(c) for c in CHARS]),
                # CIDFontType 2 with the identity CID-to-glyph map: two-byte glyph ids.
                ('cidtype2', '/Shown /Identity-H [/Shown /CIDFont findresource] composefont pop', codes_gid),
                # Type 0 of 256-glyph Type 42 descendants: high byte picks the descendant.
                ('tttype0', '', codes_gid),
            ]
            for mode, setup, codes in kinds:
                resource = os.path.join(tmp, 'font.ps')
                with open(resource, 'wb') as f:
                    subprocess.run([fontconv, mode, path, 'Shown'], stdout=f, check=True)
                img, err = ghostscript(page(resource, setup, codes, h, places), w, h, tmp)
                checked += 1
                if img is None:
                    problems.append('%s %s: Ghostscript failed: %s' % (path, mode, err))
                    continue
                bad, ink = wrong_pixels(img, ref)
                if ink == 0 or bad > ink // 200:
                    problems.append('%s %s: %d wrong pixels of %d inked' % (path, mode, bad, ink))
    for p in problems:
        print(p)
    print('%d fonts, %d renderings checked, %d problems' % (len(fonts), checked, len(problems)))
    return 1 if problems or not fonts else 0


sys.exit(main())
