#!/usr/bin/python3
"""MMR fixtures for tests/data/jbig2: a bilevel image is written as an
uncompressed TIFF, compressed by libtiff's tiffcp -c g4 (the oracle's coder),
and its G4 strip wrapped as an MMR generic region. jbig2dec then decodes each
to NAME.pbm (make-fixtures.sh). Usage: make-mmr-fixtures.py OUTDIR"""
import os
import random
import struct
import subprocess
import sys
import tempfile


def image(w, h, seed):
    rng = random.Random(seed)
    px = [[0] * w for _ in range(h)]
    for _ in range(w * h // 50):
        cx, cy, r = rng.randrange(w), rng.randrange(h), rng.randrange(1, 6)
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if 0 <= x < w and 0 <= y < h and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    px[y][x] = 1
    # Long black and white runs (make-up codes) and a black first pixel.
    for x in range(w):
        px[h // 2][x] = 1
    for y in range(h):
        px[y][0] = 1
    return px


def tiff(w, h, px):
    rows = b''
    for y in range(h):
        row = bytearray((w + 7) // 8)
        for x in range(w):
            if px[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        rows += bytes(row)
    entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 0),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, len(rows))]
    ifd_off = 8
    data_off = ifd_off + 2 + 12 * len(entries) + 4
    out = b'II*\x00' + struct.pack('<I', ifd_off) + struct.pack('<H', len(entries))
    for tag, typ, cnt, val in entries:
        if tag == 273:
            val = data_off
        if typ == 3:
            out += struct.pack('<HHIHH', tag, typ, cnt, val, 0)
        else:
            out += struct.pack('<HHII', tag, typ, cnt, val)
    return out + struct.pack('<I', 0) + rows


def g4_strip(path):
    d = open(path, 'rb').read()
    assert d[:2] == b'II'
    off = struct.unpack('<I', d[4:8])[0]
    n = struct.unpack('<H', d[off:off + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack('<HHII', d[off + 2 + 12 * i:off + 14 + 12 * i])
        if typ == 3:
            val &= 0xFFFF
        tags[tag] = (cnt, val)
    assert tags[259][1] == 4 and tags[273][0] == 1
    start, length = tags[273][1], tags[279][1]
    return d[start:start + length]


def segment(num, typ, data):
    return struct.pack('>IBBBI', num, typ, 0, 1, len(data)) + data


def main():
    out = sys.argv[1]
    for name, w, h, seed, x, y in [('mmr-page', 200, 90, 1, 0, 0), ('mmr-offset', 77, 40, 2, 9, 5)]:
        px = image(w, h, seed)
        with tempfile.TemporaryDirectory() as tmp:
            raw, g4 = os.path.join(tmp, 'raw.tif'), os.path.join(tmp, 'g4.tif')
            open(raw, 'wb').write(tiff(w, h, px))
            subprocess.check_call(['tiffcp', '-c', 'g4', '-r', str(h), raw, g4])
            strip = g4_strip(g4)
        pw, ph = w + x + 3, h + y + 2
        page = struct.pack('>IIIIBH', pw, ph, 0, 0, 0, 0)
        region = struct.pack('>IIIIB', w, h, x, y, 0) + b'\x01' + strip
        data = segment(0, 48, page) + segment(1, 38, region) + segment(2, 49, b'')
        open(os.path.join(out, name + '.jb2'), 'wb').write(data)
        want = b'P4\n%d %d\n' % (pw, ph)
        for yy in range(ph):
            row = bytearray((pw + 7) // 8)
            for xx in range(pw):
                if 0 <= yy - y < h and 0 <= xx - x < w and px[yy - y][xx - x]:
                    row[xx // 8] |= 0x80 >> (xx % 8)
            want += bytes(row)
        open(os.path.join(out, name + '.want.pbm'), 'wb').write(want)


main()
