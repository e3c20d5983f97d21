#!/usr/bin/python3
"""Type 1 programs written again from their parts against the programs.

For every Type 1 font given (PFB or PFA), fontconv writes it again from its
parts (subroutines, flex and hint replacement expanded into each glyph);
then t1disasm must read it back, and fontTools draws every glyph of both:
the outlines must agree point for point (to 1/1000 of a unit) and the
widths, and no glyph may be missing.

Usage: type1_rebuild_oracle.py FONTCONV FONT...
"""
import os
import subprocess
import sys
import tempfile

from fontTools import t1Lib
from fontTools.misc import eexec, psCharStrings, psLib
from fontTools.pens.recordingPen import RecordingPen


def load(path):
    # As T1Font.parse, also for a font without a Subrs array (a program
    # written again has none) and with lenIV -1.
    t1 = t1Lib.T1Font(path)
    t1.font = psLib.suckfont(t1.data, t1.encoding)
    private = t1.font['Private']
    lenIV = private.get('lenIV', 4)

    def charstring(data, subrs):
        plain = eexec.decrypt(data, 4330)[0][lenIV:] if lenIV >= 0 else data
        return psCharStrings.T1CharString(plain, subrs=subrs)

    subrs = private.get('Subrs', [])
    for i, data in enumerate(subrs):
        subrs[i] = charstring(data, subrs)
    strings = t1.font['CharStrings']
    for name in list(strings.keys()):
        strings[name] = charstring(strings[name], subrs)
    return t1


def outline(glyph):
    pen = RecordingPen()
    glyph.draw(pen)
    ops = []
    for op, pts in pen.value:
        if op == 'closePath':
            continue
        if op == 'addComponent':
            ops.append((op, pts[0], tuple(round(v, 3) for v in pts[1])))
        else:
            ops.append((op, tuple((round(x, 3), round(y, 3)) for x, y in pts)))
    return ops


def check_font(fontconv, path, tmp):
    out = os.path.join(tmp, os.path.basename(path) + '.rebuilt.pfa')
    with open(out, 'wb') as f:
        if subprocess.run([fontconv, 'rebuild', path, 'Rebuilt'], stdout=f).returncode != 0:
            return ['%s: not rebuilt' % path]
    dis = subprocess.run(['t1disasm', out], capture_output=True)
    if dis.returncode != 0 or b'/CharStrings' not in dis.stdout:
        return ['%s: t1disasm failed on the rebuilt font' % path]
    given, rebuilt = load(path), load(out)
    given_set, rebuilt_set = given.getGlyphSet(), rebuilt.getGlyphSet()
    problems = []
    bad = 0
    names = list(given.font['CharStrings'].keys())
    for name in names:
        if name not in rebuilt.font['CharStrings']:
            problems.append('%s: glyph %s missing' % (path, name))
            continue
        a, b = outline(given_set[name]), outline(rebuilt_set[name])
        if a != b or given_set[name].width != rebuilt_set[name].width:
            bad += 1
            if bad <= 3:
                problems.append('%s: glyph %s differs\n  given   %s\n  rebuilt %s' % (path, name, a[:6], b[:6]))
    if bad:
        problems.append('%s: %d of %d glyphs differ' % (path, bad, len(names)))
    return problems


def main():
    fontconv, fonts = sys.argv[1], sys.argv[2:]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in fonts:
            problems += check_font(fontconv, path, tmp)
    for p in problems:
        print(p)
    print('%d fonts checked, %d problems' % (len(fonts), len(problems)))
    return 1 if problems or not fonts else 0


sys.exit(main())
