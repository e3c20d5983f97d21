#!/usr/bin/python3
"""limits-type1-*.pfb: small Type 1 fonts (glyph A a filled square of 600
units at 100,100) that each hold one token no interpreter takes, which the
PostScript device must not copy into a job:

  limits-type1-fontname.pfb  a FontName of 1,100 characters (clear text)
  limits-type1-glyph.pfb     a glyph name of 1,100 characters in the
                             encoding (clear text) and the CharStrings
                             (encrypted part)
  limits-type1-number.pfb    a FontBBox number of 1e50 (clear text)
  limits-type1-private.pfb   a BlueScale of 1e50 (encrypted part)
  limits-type1-plain.pfb     none of them: the font the others differ from
  limits-type1-hash.pfb      the glyph named "a#b" (a name a PDF writes as
                             /a#23b, PostScript as it is)
  limits-type1-high.pfb      the glyph named by the byte E9 and "t"

Usage: /usr/bin/python3 tests/data/font/make_limits_type1.py (needs t1asm
of t1utils)
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
LONG = 'g' * 1100

SOURCE = r"""%!PS-AdobeFont-1.0: PgLimits 001.000
11 dict begin
/FontInfo 2 dict dup begin
/version (001.000) readonly def
end readonly def
/FontName /@FONTNAME@ def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 0 800 @TOP@} readonly def
/Encoding 256 array
0 1 255 {1 index exch /.notdef put} for
dup 65 /@GLYPH@ put
readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [] ND
/BlueScale @BLUESCALE@ def
/MinFeature{16 16}ND
/password 5839 def
2 index /CharStrings 2 dict dup begin
/.notdef {
	0 500 hsbw
	endchar
	} ND
/@GLYPH@ {
	0 800 hsbw
	100 100 rmoveto
	600 hlineto
	600 vlineto
	-600 hlineto
	closepath
	endchar
	} ND
end
end
readonly put
noaccess put
dup /FontName get exch definefont pop
mark currentfile closefile
cleartomark
"""

PLAIN = {'@FONTNAME@': 'PgLimits', '@GLYPH@': 'A', '@TOP@': '800', '@BLUESCALE@': '0.039625'}
CASES = {
    'plain': {},
    'fontname': {'@FONTNAME@': LONG},
    'glyph': {'@GLYPH@': LONG},
    'number': {'@TOP@': '1e50'},
    'private': {'@BLUESCALE@': '1e50'},
    'hash': {'@GLYPH@': 'a#b'},
    'high': {'@GLYPH@': '\xe9t'},
}


def main():
    for name, change in sorted(CASES.items()):
        text = SOURCE
        for key, value in dict(PLAIN, **change).items():
            text = text.replace(key, value)
        pfb = subprocess.run(['t1asm', '-b'], input=text.encode('latin-1'), stdout=subprocess.PIPE,
                             check=True).stdout
        with open(os.path.join(HERE, 'limits-type1-%s.pfb' % name), 'wb') as f:
            f.write(pfb)


if __name__ == '__main__':
    main()
