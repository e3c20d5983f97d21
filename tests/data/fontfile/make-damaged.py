#!/usr/bin/python3
"""Writes damaged copies of tiny.ttf into damaged/, one fault each, for the
repair tests (what the repaired file must look like is in the tests):

  bad-checksums.ttf     every directory checksum and checkSumAdjustment zero
  unsorted-tables.ttf   directory records in reverse tag order
  unsorted-loca.ttf     glyphs 3 and 4 stored in swapped order (loca goes down)
  close-loca.ttf        loca entry 1 moved to 6 bytes before entry 2 (glyph 0 runs on)
  short-hmtx.ttf        numberOfHMetrics 2 (the rest from the bearing array)
  no-post-os2.ttf       without post and OS/2 tables
  zero-length.ttf       an extra directory record "zero" of length 0
  empty-cmap.ttf        a cmap table without subtables
  short-cmap.ttf        the cmap directory length cut below what its subtables need
  short-loca.ttf        loca holds entries for 3 glyphs of maxp's 5

Usage: /usr/bin/python3 make-damaged.py
"""
import io
import os
import struct

from fontTools.ttLib import TTFont, newTable

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'damaged')


def tiny():
    return TTFont(os.path.join(HERE, 'tiny.ttf'))


def save(font, name):
    buf = io.BytesIO()
    font.save(buf)
    return bytearray(buf.getvalue())


def records(data):
    n, = struct.unpack('>H', data[4:6])
    return [(12 + 16 * i,) + struct.unpack('>4sLLL', data[12 + 16 * i:28 + 16 * i]) for i in range(n)]


def record(data, tag):
    for r in records(data):
        if r[1] == tag:
            return r
    raise KeyError(tag)


def write(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(bytes(data))


def main():
    os.makedirs(OUT, exist_ok=True)
    base = save(tiny(), 'base')

    d = bytearray(base)
    for pos, tag, _, off, length in records(d):
        struct.pack_into('>L', d, pos + 4, 0)
    struct.pack_into('>L', d, record(d, b'head')[3] + 8, 0)
    write('bad-checksums.ttf', d)

    d = bytearray(base)
    recs = [bytes(d[r[0]:r[0] + 16]) for r in records(d)]
    for i, r in enumerate(reversed(recs)):
        d[12 + 16 * i:28 + 16 * i] = r
    write('unsorted-tables.ttf', d)

    # Glyphs 3 and 4 stored the other way round: loca goes down from 3 to 4.
    d = bytearray(base)
    _, _, _, goff, glen = record(d, b'glyf')
    _, _, _, loff, llen = record(d, b'loca')
    n = llen // 2 - 1
    locs = [2 * v for v in struct.unpack('>%dH' % (n + 1), d[loff:loff + llen])]
    glyphs = [bytes(d[goff + locs[i]:goff + locs[i + 1]]) for i in range(n)]
    new, starts = b'', [0] * n
    for i in [0, 1, 2, 4, 3]:
        starts[i] = len(new)
        new += glyphs[i]
    end = len(new)
    d[goff:goff + end] = new
    # The last entry stays the end of the glyph data.
    struct.pack_into('>%dH' % (n + 1), d, loff, *[v // 2 for v in starts + [end]])
    write('unsorted-loca.ttf', d)

    d = bytearray(base)
    _, _, _, loff, llen = record(d, b'loca')
    fmt = struct.unpack('>h', d[record(d, b'head')[3] + 50:record(d, b'head')[3] + 52])[0]
    assert fmt == 0
    l2, = struct.unpack('>H', d[loff + 4:loff + 6])
    struct.pack_into('>H', d, loff + 2, l2 - 3)  # glyph 1 is 6 bytes long
    write('close-loca.ttf', d)

    d = bytearray(base)
    struct.pack_into('>H', d, record(d, b'hhea')[3] + 34, 2)
    # Long metrics 0-1, then bearings of glyphs 2-4.
    _, _, _, hoff, hlen = record(d, b'hmtx')
    m = struct.unpack('>10H', d[hoff:hoff + 20])
    d[hoff:hoff + 20] = struct.pack('>4H3H3H', m[0], m[1], m[2], m[3], m[5], m[7], m[9], 0, 0, 0)
    write('short-hmtx.ttf', d)

    f = tiny()
    del f['post']
    del f['OS/2']
    write('no-post-os2.ttf', save(f, 'nopost'))

    # One more directory record: every table moves 16 bytes on.
    d = bytearray(base)
    recs = records(d)
    head = bytearray(d[:12 + 16 * len(recs)])
    body = d[12 + 16 * len(recs):]
    struct.pack_into('>H', head, 4, len(recs) + 1)
    out = bytearray(head[:12])
    for pos, tag, ck, off, length in recs:
        out += struct.pack('>4sLLL', tag, ck, off + 16, length)
    out += struct.pack('>4sLLL', b'zero', 0, len(head) + 16, 0)
    write('zero-length.ttf', out + body)

    d = bytearray(base)
    struct.pack_into('>H', d, record(d, b'cmap')[3] + 2, 0)
    write('empty-cmap.ttf', d)

    d = bytearray(base)
    pos = record(d, b'cmap')[0]
    struct.pack_into('>L', d, pos + 12, 20)
    write('short-cmap.ttf', d)

    d = bytearray(base)
    pos = record(d, b'loca')[0]
    struct.pack_into('>L', d, pos + 12, 8)
    write('short-loca.ttf', d)


main()
