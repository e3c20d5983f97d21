#!/usr/bin/python3
"""Writes the Unicode output map files of the text-output encodings from
Python's codecs. Each line is "first last code" for a run of Unicode values
whose codes rise by one (same byte count), or "unicode code" for one value;
codes of 5 or more bytes (stateful encodings, written with their escapes)
stand alone. Runs are sorted by Unicode value and never overlap.

Usage: gen_unicode_maps.py OUTPUT-DIR
"""
import codecs
import os
import sys

# Map file name and the Python codec that defines it.
ENCODINGS = [
    ('Latin2', 'iso8859-2'),
    ('Big5', 'big5'),
    ('Big5ASCII', 'big5'),
    ('EUC-CN', 'gb2312'),
    ('EUC-JP', 'euc-jp'),
    ('GBK', 'gbk'),
    ('ISO-2022-CN', None),
    ('ISO-2022-JP', 'iso2022-jp'),
    ('ISO-2022-KR', 'iso2022-kr'),
    ('ISO-8859-7', 'iso8859-7'),
    ('ISO-8859-8', 'iso8859-8'),
    ('ISO-8859-9', 'iso8859-9'),
    ('KOI8-R', 'koi8-r'),
    ('Shift-JIS', 'shift-jis'),
    ('TIS-620', 'tis-620'),
    ('Windows-1255', 'cp1255'),
]


def codes_for(name, codec):
    rows = []
    for u in range(0x20, 0x10000):
        if 0xD800 <= u <= 0xDFFF:
            continue
        ch = chr(u)
        if name == 'ISO-2022-CN':
            # Python has no ISO-2022-CN codec: GB 2312 in its SO-designated form.
            if u < 0x80:
                b = bytes([u])
            else:
                try:
                    g = ch.encode('gb2312')
                except UnicodeEncodeError:
                    continue
                if len(g) != 2:
                    continue
                b = b'\x1b$)A\x0e' + bytes([g[0] & 0x7F, g[1] & 0x7F]) + b'\x0f'
        else:
            try:
                b = ch.encode(codec)
            except UnicodeEncodeError:
                continue
            if name == 'Big5' and u < 0x80:
                # Plain Big5 keeps only the two-byte characters; Big5ASCII adds ASCII.
                continue
        if not b or len(b) > 16:
            continue
        rows.append((u, b))
    return rows


def write_map(path, rows):
    with open(path, 'w', newline='\n') as f:
        i = 0
        while i < len(rows):
            u, b = rows[i]
            if len(b) >= 5:
                f.write('%04x %s\n' % (u, b.hex()))
                i += 1
                continue
            code = int.from_bytes(b, 'big')
            j = i + 1
            while (j < len(rows) and rows[j][0] == u + (j - i) and len(rows[j][1]) == len(b)
                   and int.from_bytes(rows[j][1], 'big') == code + (j - i)):
                j += 1
            if j - i == 1:
                f.write('%04x %s\n' % (u, b.hex()))
            else:
                f.write('%04x %04x %s\n' % (u, rows[j - 1][0], b.hex()))
            i = j


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, codec in ENCODINGS:
        write_map(os.path.join(out_dir, name), codes_for(name, codec))


if __name__ == '__main__':
    main()
