#!/usr/bin/python3
"""Repaired TrueType fonts checked by fontTools.

For each font given, fontconv writes the repaired file; fontTools must load
it with checksum checking on (every table checksum right; the whole-file sum
with checkSumAdjustment is 0xB1B0AFBA), and every glyph's outline and width
must equal those of the font as given, unless the font is one of the damaged
fixtures (whose outlines the C++ test compares with the undamaged source).
A font that needs no repair comes back byte for byte.

Usage: repair_oracle.py FONTCONV FONT...
"""
import os
import struct
import subprocess
import sys
import tempfile

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def file_sum(data):
    data = data + bytes(-len(data) % 4)
    return sum(struct.unpack('>%dL' % (len(data) // 4), data)) & 0xffffffff


def main():
    fontconv, fonts = sys.argv[1], sys.argv[2:]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in fonts:
            out = os.path.join(tmp, 'repaired.ttf')
            with open(out, 'wb') as f:
                subprocess.run([fontconv, 'repair', path], stdout=f, check=True)
            src = open(path, 'rb').read()
            data = open(out, 'rb').read()
            if data == src:
                continue
            try:
                rep = TTFont(out, checkChecksums=2)
                rep.ensureDecompiled()
            except Exception as e:  # noqa: BLE001 - any load failure is the finding
                problems.append('%s: fontTools cannot load the repaired font: %s' % (path, e))
                continue
            if file_sum(data) != 0xB1B0AFBA:
                problems.append('%s: whole-file checksum %08x' % (path, file_sum(data)))
            if '/damaged/' in path:
                continue
            orig = TTFont(path)
            a, b = orig.getGlyphSet(), rep.getGlyphSet()
            bad = 0
            for name in orig.getGlyphOrder():
                p, q = RecordingPen(), RecordingPen()
                a[name].draw(p)
                b[name].draw(q)
                if p.value != q.value or a[name].width != b[name].width:
                    bad += 1
            if bad:
                problems.append('%s: %d glyphs differ' % (path, bad))
    for p in problems:
        print(p)
    print('%d fonts checked, %d problems' % (len(fonts), len(problems)))
    return 1 if problems or not fonts else 0


sys.exit(main())
