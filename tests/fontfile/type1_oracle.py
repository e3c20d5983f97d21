#!/usr/bin/python3
"""Converted Type 1 fonts against their CFF sources.

For every OpenType-CFF font of fonts-urw-base35 (and the CFF fixtures given),
fontconv writes a Type 1 font with binary and with hexadecimal eexec; then
- t1disasm reads each back and t1asm assembles the listing again;
- fontTools decomposes every glyph of the Type 1 font and of the CFF source:
  the outlines must agree point for point (after rounding) and the widths.

A bare CID-keyed CFF (a .cff file) is written as a Type 0 font instead: each
descendant Type 1 font is read back by t1disasm and fontTools, and its glyph
cNN must draw as the CFF glyph of CID 256 * block + NN.

Usage: type1_oracle.py FONTCONV FONT...
"""
import os
import subprocess
import sys
import tempfile

from fontTools import t1Lib
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def parse_type1(path):
    # As T1Font.parse, for a font without a Subrs array (ours never has one:
    # subroutines are expanded inline).
    from fontTools.misc import eexec, psCharStrings, psLib
    t1 = t1Lib.T1Font(path)
    t1.font = psLib.suckfont(t1.data, t1.encoding)
    lenIV = t1.font['Private'].get('lenIV', 4)
    subrs = t1.font['Private'].get('Subrs', [])
    cs = t1.font['CharStrings']
    for name, data in cs.items():
        plain, _ = eexec.decrypt(data, 4330)
        cs[name] = psCharStrings.T1CharString(plain[lenIV:], subrs=subrs)
    del t1.data
    return t1


def outline(glyph, glyphset):
    pen = RecordingPen()
    glyph.draw(pen)  # also works out the CFF charstring's width
    ops = []
    for op, pts in pen.value:
        if op == 'addComponent':
            ops.append((op, pts[0], tuple(round(v, 1) for v in pts[1])))
        else:
            ops.append((op, tuple((round(x), round(y)) for x, y in pts)))
    # Type 1 closes every contour explicitly; a contour that ends where it
    # started may carry a final lineTo back to the start in one and not the other.
    return [o for o in ops if o[0] != 'closePath']


def check_cid_font(fontconv, path, tmp):
    import io
    from fontTools.cffLib import CFFFontSet
    problems = []
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(open(path, 'rb').read()), None)
    td = cff.topDictIndex[0]
    by_cid = {}
    for name in td.charset:
        by_cid[0 if name == '.notdef' else int(name[3:])] = name
    out = subprocess.run([fontconv, 'type0', path, 'T'], capture_output=True, check=True).stdout
    parts = out.split(b'16 dict begin\n')[1:]
    descendants = [p for p in parts if b'/FontType 1 def' in p]
    if not descendants:
        return ['%s: no descendant fonts' % path]
    for k, part in enumerate(descendants):
        font = os.path.join(tmp, 'desc%d.pfa' % k)
        with open(font, 'wb') as f:
            f.write(b'%!FontType1-1.0: T\n16 dict begin\n' + part)
        dis = subprocess.run(['t1disasm', font], capture_output=True)
        if dis.returncode != 0 or b'/CharStrings' not in dis.stdout:
            problems.append('%s descendant %d: t1disasm failed' % (path, k))
            continue
        t1 = parse_type1(font)
        t1_set = t1.getGlyphSet()
        for gname in t1.font['CharStrings'].keys():
            if gname == '.notdef':
                continue
            cid = 256 * k + int(gname[1:], 16)
            src = td.CharStrings[by_cid[cid]]
            a, b = outline(src, None), outline(t1_set[gname], t1_set)
            if a != b or src.width != t1_set[gname].width:
                problems.append('%s: CID %d differs\n  cff   %s\n  type1 %s' % (path, cid, a[:6], b[:6]))
        if len(t1.font['CharStrings']) - 1 != sum(1 for c in by_cid if 256 * k <= c < 256 * (k + 1)):
            problems.append('%s descendant %d: glyph count differs' % (path, k))
    return problems


def check_font(fontconv, path, tmp):
    if path.endswith('.cff'):
        return check_cid_font(fontconv, path, tmp)
    problems = []
    src = TTFont(path)
    src_set = src.getGlyphSet()
    # Widths from the charstrings themselves (hmtx may disagree with them).
    cff_strings = src['CFF '].cff.topDictIndex[0].CharStrings
    listings = {}
    for mode in ('type1hex', 'type1'):
        out = os.path.join(tmp, os.path.basename(path) + '.' + mode + '.pfa')
        with open(out, 'wb') as f:
            subprocess.run([fontconv, mode, path], stdout=f, check=True)
        dis = subprocess.run(['t1disasm', out], capture_output=True)
        if dis.returncode != 0 or b'/CharStrings' not in dis.stdout:
            problems.append('%s %s: t1disasm failed' % (path, mode))
            continue
        listings[mode] = dis.stdout
        asm = subprocess.run(['t1asm', '-a'], input=dis.stdout, capture_output=True)
        if asm.returncode != 0 or not asm.stdout:
            problems.append('%s %s: t1asm failed' % (path, mode))
        if mode == 'type1':
            # Binary eexec carries the same font as the hexadecimal form.
            if listings.get('type1hex') != dis.stdout:
                problems.append('%s: binary and hex eexec fonts differ' % path)
            continue
        t1 = parse_type1(out)
        t1_set = t1.getGlyphSet()
        names = src.getGlyphOrder()
        if sorted(t1.font['CharStrings'].keys()) != sorted(names):
            problems.append('%s %s: glyph names differ' % (path, mode))
            continue
        bad = 0
        for name in names:
            a = outline(src_set[name], src_set)
            b = outline(t1_set[name], t1_set)
            if a != b or cff_strings[name].width != t1_set[name].width:
                bad += 1
                if bad <= 3:
                    problems.append('%s %s: glyph %s differs\n  cff   %s\n  type1 %s' % (
                        path, mode, name, a[:6], b[:6]))
        if bad:
            problems.append('%s %s: %d glyphs differ' % (path, mode, bad))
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
