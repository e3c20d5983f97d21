#!/usr/bin/python3
"""hostile-type1.pfb: a small Type 1 font (glyph A a filled square of 600
units at 100,100; .notdef empty) whose clear text holds lines that read as
the structuring comments of a PostScript job: "%%EOF", "%%Page: 99 99",
"%%EndResource", "%%Trailer", "%%BeginResource:", a comment holding an
open parenthesis, and a notice string whose lines begin with "%%" after a
plain line end, an escaped parenthesis, an escaped backslash and a line
continuation. The PostScript tests print it embedded in other forms (line
ends CR, CR LF and form feeds; PFA and PFB).

Usage: /usr/bin/python3 tests/data/font/make_hostile_type1.py (needs t1asm
of t1utils)
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

SOURCE = r"""%!PS-AdobeFont-1.0: PgHostile 001.000
%%EOF
%%Page: 99 99
%%EndResource
%%Trailer
%%BeginResource: font Intruder
% an open parenthesis in a comment ( begins no string
11 dict begin
/FontInfo 4 dict dup begin
/version (001.000) readonly def
/Notice (A notice over lines
%%EOF in a string
%%Page: 98 98 after an escaped \) and an escaped backslash \\
%%EndResource in the string) readonly def
/FullName (PgHostile \
%%EOF after a line continuation) readonly def
end readonly def
/FontName /PgHostile def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 0 800 800} readonly def
/Encoding 256 array
0 1 255 {1 index exch /.notdef put} for
dup 65 /A put
readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [] ND
/MinFeature{16 16}ND
/password 5839 def
2 index /CharStrings 2 dict dup begin
/.notdef {
	0 500 hsbw
	endchar
	} ND
/A {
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


def main():
    pfb = subprocess.run(['t1asm', '-b'], input=SOURCE.encode('latin-1'), stdout=subprocess.PIPE, check=True).stdout
    with open(os.path.join(HERE, 'hostile-type1.pfb'), 'wb') as f:
        f.write(pfb)


if __name__ == '__main__':
    main()
