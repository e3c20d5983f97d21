#!/usr/bin/python3
"""Writes oracle.txt: fontTools' view of every font of fonts-urw-base35 (Type 1
and OpenType-CFF), fonts-dejavu and fonts-liberation (TrueType), and of the
fixtures here (a collection, a CID-keyed CFF), in the line format that the
oracle test prints for our parsers (tests/fontfile/OracleTest.cpp).

Long lists (cmap mappings, post names, charsets, encodings, FDSelect) are
written as a count and a 64-bit FNV-1a digest of their text.

Usage: /usr/bin/python3 make-oracle.py > oracle.txt
"""
import glob
import io
import os
import struct
import sys

from fontTools import t1Lib
from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tools', 'mapgen'))
from gen_fontfile_tables import MAC_GLYPH_NAMES  # noqa: E402

FONTS = '/usr/share/fonts'


def fnv(text):
    h = 0xcbf29ce484222325
    for b in text.encode('latin-1'):
        h ^= b
        h = (h * 0x100000001b3) & 0xffffffffffffffff
    return '%016x' % h


def g(x):
    return '%.6g' % x


def digest_list(items):
    return '%d %s' % (len(items), fnv(''.join(i + '\n' for i in items)))


def dump_sfnt(out, font, data, offset):
    """font: a TTFont; data: the whole file; offset: its offset table."""
    num_tables, = struct.unpack('>H', data[offset + 4:offset + 6])
    is_cff = data[offset:offset + 4] == b'OTTO'
    out.append('cff %d' % is_cff)
    n_glyphs = font['maxp'].numGlyphs
    head = font['head']
    out.append('glyphs %d' % n_glyphs)
    out.append('bbox %d %d %d %d' % (head.xMin, head.yMin, head.xMax, head.yMax))
    out.append('locafmt %d' % head.indexToLocFormat)
    for i in range(num_tables):
        tag, _, off, length = struct.unpack('>4sLLL', data[offset + 12 + 16 * i:offset + 28 + 16 * i])
        out.append('table %s %d %d' % (tag.decode('latin-1').replace(' ', '_'), off, length))
    if 'cmap' in font:
        for sub in font['cmap'].tables:
            line = 'cmap %d %d %d' % (sub.platformID, sub.platEncID, sub.format)
            if sub.format in (0, 4, 6):
                pairs = sorted((c, font.getGlyphID(n)) for c, n in sub.cmap.items() if c <= 0xffff)
                line += ' ' + digest_list(['%d:%d' % p for p in pairs if p[1] != 0])
            out.append(line)
    if 'post' in font and font['post'].formatType in (1.0, 2.0, 2.5):
        post = font['post']
        raw = font.reader['post']
        if post.formatType == 1.0:
            names = list(MAC_GLYPH_NAMES)
        elif post.formatType == 2.0:
            n, = struct.unpack('>H', raw[32:34])
            n = min(n, n_glyphs)
            idx = struct.unpack('>%dH' % n, raw[34:34 + 2 * n])
            names = [MAC_GLYPH_NAMES[j] if j < 258 else post.extraNames[j - 258] for j in idx]
        else:
            names = [MAC_GLYPH_NAMES[standardGlyphOrder.index(post.glyphOrder[i])] for i in range(n_glyphs)]
        last = {}
        for gid, name in enumerate(names):
            last[name] = gid
        out.append('post ' + digest_list(sorted('%s:%d' % kv for kv in last.items())))


def dump_cff(out, cff_bytes):
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(cff_bytes), None)
    name = cff.fontNames[0]
    td = cff.topDictIndex[0]
    cid = hasattr(td, 'ROS')
    out.append('cffname %s' % name)
    out.append('cid %d' % cid)
    charset = td.charset
    out.append('cffglyphs %d' % len(charset))
    out.append('fontbbox ' + ' '.join(g(v) for v in td.FontBBox))
    fm = td.rawDict.get('FontMatrix')
    out.append('fontmatrix ' + (' '.join(g(v) for v in fm) if fm else 'none'))
    out.append('topnums %s %s %s %d %d %d %d %s' % (
        g(td.ItalicAngle), g(td.UnderlinePosition), g(td.UnderlineThickness), td.PaintType,
        td.CharstringType, td.rawDict.get('UniqueID', 0), td.isFixedPitch, g(td.StrokeWidth)))
    for key in ('version', 'Notice', 'Copyright', 'FullName', 'FamilyName', 'Weight'):
        if key in td.rawDict:
            out.append('str %s %s' % (key, td.rawDict[key]))
    if cid:
        out.append('ros %s %s %d' % td.ROS)
    privs = [fd.Private for fd in td.FDArray] if cid and hasattr(td, 'FDArray') else [td.Private]
    for k, pd in enumerate(privs):
        raw = pd.rawDict
        parts = ['private %d' % k]
        for key in ('BlueValues', 'OtherBlues', 'FamilyBlues', 'FamilyOtherBlues'):
            if raw.get(key):
                parts.append('%s=%s' % (key, ','.join('%d' % v for v in raw[key])))
        for key in ('StemSnapH', 'StemSnapV'):
            if raw.get(key):
                parts.append('%s=%s' % (key, ','.join(g(v) for v in raw[key][:12])))
        for key in ('StdHW', 'StdVW'):
            if key in raw:
                v = raw[key]
                parts.append('%s=%s' % (key, g(v[0] if isinstance(v, list) else v)))
        if 'ForceBold' in raw:
            parts.append('ForceBold=%d' % bool(raw['ForceBold']))
        parts.append('scale=%s shift=%d fuzz=%d lang=%d exp=%s dw=%s nw=%s' % (
            g(pd.BlueScale), pd.BlueShift, pd.BlueFuzz, pd.LanguageGroup, g(pd.ExpansionFactor),
            g(pd.defaultWidthX), g(pd.nominalWidthX)))
        parts.append('subrs=%d' % (len(pd.Subrs) if 'Subrs' in raw else 0))
        out.append(' '.join(parts))
    out.append('charset ' + digest_list(charset))
    if cid:
        out.append('fdselect ' + digest_list(['%d' % v for v in td.FDSelect.gidArray]))
    else:
        enc = td.Encoding
        if enc == 'StandardEncoding':
            from fontTools.encodings.StandardEncoding import StandardEncoding
            enc = StandardEncoding
        elif isinstance(enc, str):
            enc = None
        if enc is not None:
            out.append('encoding ' + digest_list(enc))


def dump_type1(out, path):
    f = t1Lib.T1Font(path)
    f.parse()
    out.append('t1name %s' % f.font['FontName'])
    out.append('t1encoding ' + digest_list(list(f.font['Encoding'])))


def main():
    out = []
    files = []
    for pattern in ('type1/urw-base35/*.t1', 'X11/Type1/*.pfb', 'opentype/urw-base35/*.otf',
                    'truetype/dejavu/*.ttf', 'truetype/liberation/*.ttf'):
        files += sorted(glob.glob(os.path.join(FONTS, pattern)))
    entries = [(os.path.relpath(p, FONTS), p) for p in files]
    entries += [('@' + n, os.path.join(HERE, n)) for n in ('tiny.ttf', 'tiny.otf', 'tiny.ttc', 'tiny-cid.cff')]
    for rel, path in entries:
        out.append('== ' + rel)
        if path.endswith(('.t1', '.pfb')):
            dump_type1(out, path)
            continue
        data = open(path, 'rb').read()
        if path.endswith('.cff'):
            dump_cff(out, data)
            continue
        offset = struct.unpack('>L', data[12:16])[0] if data[:4] == b'ttcf' else 0
        font = TTFont(path, fontNumber=0) if data[:4] == b'ttcf' else TTFont(path)
        dump_sfnt(out, font, data, offset)
        if 'CFF ' in font:
            dump_cff(out, font.reader['CFF '])  # the bytes as stored, not recompiled
    sys.stdout.write('\n'.join(out) + '\n')


main()
