#!/usr/bin/python3
"""Type 1 programs that the rebuild must bound, for the corpus of the
fontfile_type1_program fuzz target:

- calls-big-subroutine.pfb: glyph A calls subroutine 1 180 times, which
  calls subroutine 0 180 times; subroutine 0 returns at once but holds
  60 KB more (each call used to copy and decrypt all of it);
- multiplying-subroutines.pfb: 400 glyphs of 256 curves each from a few
  kilobytes (its rebuilt glyphs take far more than the program);
- matrix-scaled.pfb, matrix-shifted.pfb, matrix-singular.pfb: font
  matrices no interpreter takes (scaled by 10,000, shifted by 1e9, singular
  once written to 8 digits);
- private-values.pfb: BlueFuzz 40000, three BlueValues, 13 StemSnapH,
  StdHW of two values, PaintType -1.

Usage: /usr/bin/python3 tests/data/font/make_bounded_type1.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, '..', '..', '..', 'fuzz', 'corpus', 'fontfile_type1_program')

OPS = {'hlineto': [6], 'vlineto': [7], 'rrcurveto': [8], 'closepath': [9], 'callsubr': [10], 'return': [11],
       'hsbw': [13], 'endchar': [14], 'rmoveto': [21]}


def cs(listing):
    out = bytearray()
    for w in listing.split():
        if w in OPS:
            out += bytes(OPS[w])
            continue
        y = int(w)
        if -107 <= y <= 107:
            out.append(y + 139)
        elif 108 <= y <= 1131:
            out += bytes([247 + (y - 108) // 256, (y - 108) % 256])
        else:
            out += bytes([251 + (-y - 108) // 256, (-y - 108) % 256])
    return bytes(out)


def eexec(plain):
    r, out = 55665, bytearray()
    for c in plain:
        e = c ^ (r >> 8)
        out.append(e)
        r = ((e + r) * 52845 + 22719) & 0xffff
    return bytes(out)


def entry(key, data, end):
    return key + b' %d RD ' % len(data) + data + end


def segment(kind, data):
    return bytes([0x80, kind]) + len(data).to_bytes(4, 'little') + data


SQUARE = '0 800 hsbw 100 100 rmoveto 600 hlineto 600 vlineto -600 hlineto closepath '
HEAD = (b'\x01\x02\x03\x04dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n'
        b'/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV -1 def\n')
TAIL = b'end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n'


def program(name, plain, matrix='[0.001 0 0 0.001 0 0]', more=''):
    clear = ('%%!PS-AdobeFont-1.0: %s 001.000\n11 dict begin\n/FontName /%s def\n/PaintType 0 def\n/FontType 1 def\n'
             '/FontMatrix %s readonly def\n/FontBBox {0 0 800 800} readonly def\n%s/Encoding StandardEncoding def\n'
             'currentdict end\ncurrentfile eexec\n' % (name, name, matrix, more)).encode()
    return (segment(1, clear) + segment(2, eexec(plain)) + segment(1, b'0' * 512 + b'\ncleartomark\n') +
            b'\x80\x03')


def glyphs(extra=b''):
    return (b'2 index /CharStrings 2 dict dup begin\n' + entry(b'/.notdef', cs('0 500 hsbw endchar'), b' ND\n') +
            entry(b'/A', cs(SQUARE + 'endchar'), b' ND\n') + extra)


def main():
    fonts = {}
    subrs = (b'/Subrs 2 array\n' + entry(b'dup 0', cs('return') + b'\x8b' * 60000, b' NP\n') +
             entry(b'dup 1', cs('0 callsubr ' * 180 + 'return'), b' NP\n') + b'ND\n')
    fonts['calls-big-subroutine.pfb'] = program(
        'PgCalls', HEAD + subrs + b'2 index /CharStrings 2 dict dup begin\n' +
        entry(b'/.notdef', cs('0 500 hsbw endchar'), b' ND\n') +
        entry(b'/A', cs(SQUARE + '1 callsubr ' * 180 + 'endchar'), b' ND\n') + TAIL)
    subrs = (b'/Subrs 2 array\n' + entry(b'dup 0', cs('100 100 100 100 100 100 rrcurveto return'), b' NP\n') +
             entry(b'dup 1', cs('0 callsubr ' * 16 + 'return'), b' NP\n') + b'ND\n')
    many = b''.join(entry(b'/g%d' % g, cs('0 500 hsbw 0 0 rmoveto ' + '1 callsubr ' * 16 + 'endchar'), b' ND\n')
                    for g in range(400))
    fonts['multiplying-subroutines.pfb'] = program('PgMany', HEAD + subrs + glyphs(many) + TAIL)
    for name, matrix in [('matrix-scaled.pfb', '[10 0 0 10 0 0]'), ('matrix-shifted.pfb', '[0.001 0 0 0.001 1e9 0]'),
                         ('matrix-singular.pfb', '[0.001 0.001 0.001 0.0010000000001 0 0]')]:
        fonts[name] = program('PgMatrix', HEAD + glyphs() + TAIL, matrix)
    private = (b'/BlueFuzz 40000 def\n/BlueValues [-10 0 500] def\n/StemSnapH [13 12 11 10 9 8 7 6 5 4 3 2 1] def\n'
               b'/StdHW [1 2] def\n')
    fonts['private-values.pfb'] = program('PgPrivate', HEAD + private + glyphs() + TAIL, more='/PaintType -1 def\n')
    for name, data in fonts.items():
        with open(os.path.join(CORPUS, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
