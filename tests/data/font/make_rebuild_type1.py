#!/usr/bin/python3
"""rebuild-type1.pfb: a small Type 1 font whose glyphs use what a program
written again from its parts must expand or keep: flex (B), hint
replacement (A), div (C), seac (Aacute over A and acute), sbw (D),
dotsection (E), subroutines that call subroutines, and readers named "-|",
"|-" and "|". The fontfile oracle draws each glyph of it with fontTools
before and after.

Also the corpus of the fontfile_type1_program fuzz target: that font (PFB,
and as a PFA with its encrypted part in hexadecimal, and with lenIV -1, also
decrypted),
and hostile-type1.pfb with code that reads or closes the job put into its
clear text, its encrypted part, a text segment between its "eexec" and its
binary part, and after its encrypted part.

Usage: /usr/bin/python3 tests/data/font/make_rebuild_type1.py (needs t1asm
of t1utils)
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, '..', '..', '..', 'fuzz', 'corpus', 'fontfile_type1_program')

SOURCE = r"""%!PS-AdobeFont-1.0: PgRebuild 001.000
11 dict begin
/FontInfo 2 dict dup begin
/version (001.000) readonly def
end readonly def
/FontName /PgRebuild def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 -10 900 900} readonly def
/Encoding StandardEncoding def
currentdict end
currentfile eexec
dup /Private 12 dict dup begin
/-|{string currentfile exch readstring pop}executeonly def
/|-{noaccess def}executeonly def
/|{noaccess put}executeonly def
@LENIV@/BlueValues [-10 0 700 710] |-
/BlueScale 0.05 def
/StdHW [50] |-
/StdVW [60] |-
/ForceBold false def
/MinFeature{16 16}|-
/password 5839 def
/Subrs 8 array
dup 0 {
	3 0 callothersubr
	pop
	pop
	setcurrentpoint
	return
	} |
dup 1 {
	0 1 callothersubr
	return
	} |
dup 2 {
	0 2 callothersubr
	return
	} |
dup 3 {
	return
	} |
dup 4 {
	1 3 callothersubr
	pop
	callsubr
	return
	} |
dup 5 {
	0 50 hstem
	650 50 hstem
	return
	} |
dup 6 {
	600 hlineto
	7 callsubr
	return
	} |
dup 7 {
	700 vlineto
	return
	} |
|-
2 index /CharStrings 9 dict dup begin
/.notdef {
	0 500 hsbw
	endchar
	} |-
/A {
	0 800 hsbw
	0 60 hstem
	100 60 vstem
	100 0 rmoveto
	5 4 callsubr
	6 callsubr
	-600 hlineto
	closepath
	endchar
	} |-
/B {
	0 800 hsbw
	100 300 rmoveto
	1 callsubr
	150 0 rmoveto
	2 callsubr
	-100 20 rmoveto
	2 callsubr
	50 0 rmoveto
	2 callsubr
	50 0 rmoveto
	2 callsubr
	50 0 rmoveto
	2 callsubr
	50 0 rmoveto
	2 callsubr
	50 -20 rmoveto
	2 callsubr
	50 400 300 0 callsubr
	0 -200 rlineto
	-300 0 rlineto
	closepath
	endchar
	} |-
/C {
	0 2000 3 div hsbw
	100 3 div 50 rmoveto
	1000 7 div 0 rlineto
	0 200 rlineto
	closepath
	endchar
	} |-
/D {
	20 0 700 0 sbw
	80 100 rmoveto
	100 200 300 400 500 600 rrcurveto
	50 0 50 50 vhcurveto
	0 50 50 50 hvcurveto
	closepath
	endchar
	} |-
/E {
	0 600 hsbw
	dotsection
	50 50 rmoveto
	400 vlineto
	400 hlineto
	dotsection
	closepath
	endchar
	} |-
/acute {
	0 300 hsbw
	100 750 rmoveto
	100 100 rlineto
	-50 0 rlineto
	closepath
	endchar
	} |-
/Aacute {
	0 800 hsbw
	0 0 0 65 194 seac
	} |-
end
end
readonly put
noaccess put
dup /FontName get exch definefont pop
mark currentfile closefile
cleartomark
"""


def t1asm(source, *args):
    return subprocess.run(['t1asm'] + list(args), input=source.encode('latin-1'), stdout=subprocess.PIPE,
                          check=True).stdout


def encrypt(plain, r=55665):
    out = bytearray()
    for p in plain:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xffff
    return bytes(out)


def decrypt(cipher, r=55665):
    out = bytearray()
    for c in cipher:
        out.append(c ^ (r >> 8))
        r = ((c + r) * 52845 + 22719) & 0xffff
    return bytes(out)


def segments(pfb):
    out, at = [], 0
    while at + 6 <= len(pfb) and pfb[at] == 0x80 and pfb[at + 1] != 3:
        n = int.from_bytes(pfb[at + 2:at + 6], 'little')
        out.append(pfb[at + 6:at + 6 + n])
        at += 6 + n
    return out


def segment(kind, data):
    return bytes([0x80, kind]) + len(data).to_bytes(4, 'little') + data


def hostile_variants():
    clear, encrypted, trailer = segments(open(os.path.join(HERE, 'hostile-type1.pfb'), 'rb').read())
    plain = decrypt(encrypted)
    at_clear = clear.index(b'currentdict end\n')
    private = b'dup /Private 8 dict dup begin\n'
    at_plain = plain.index(private) + len(private)
    closer = b'/cf { currentfile closefile } def cf\n'
    clear_code = {
        'clear-readstring': b'currentfile 64 string readstring pop pop\n',
        'clear-readline': b'currentfile 255 string readline\n',
        'clear-subfiledecode': b'currentfile 0 (showpage) /SubFileDecode filter flushfile\n',
        'clear-closefile-procedure': closer,
        'clear-second-eexec': b'currentfile eexec\n',
    }
    for name, code in clear_code.items():
        yield name + '.pfa', clear[:at_clear] + code + clear[at_clear:] + encrypted + trailer
    encrypted_code = {
        'encrypted-readstring': b'currentfile 64 string readstring pop pop\n',
        'encrypted-closefile-procedure': closer,
        'encrypted-closed-early': b'mark currentfile closefile\n',
        'encrypted-eexec-again': b'currentfile eexec\n',
    }
    for name, code in encrypted_code.items():
        yield name + '.pfa', clear + encrypt(plain[:at_plain] + code + plain[at_plain:]) + trailer
    third = len(encrypted) // 3
    yield 'pfb-three-binary-segments.pfb', (segment(1, clear) + segment(2, encrypted[:third]) +
                                             segment(2, encrypted[third:2 * third]) +
                                             segment(2, encrypted[2 * third:]) + segment(1, trailer) + b'\x80\x03')
    yield 'pfb-text-between.pfb', (segment(1, clear) + segment(1, closer) + segment(2, encrypted) +
                                    segment(1, trailer) + b'\x80\x03')
    yield 'code-after.pfa', clear + encrypted + closer + trailer + closer


def main():
    pfb = t1asm(SOURCE.replace('@LENIV@', ''), '-b')
    with open(os.path.join(HERE, 'rebuild-type1.pfb'), 'wb') as f:
        f.write(pfb)
    os.makedirs(CORPUS, exist_ok=True)
    entries = {
        'rebuild-type1.pfb': pfb,
        'rebuild-type1-hex.pfa': t1asm(SOURCE.replace('@LENIV@', ''), '-a'),
        'rebuild-type1-leniv.pfb': t1asm(SOURCE.replace('@LENIV@', '/lenIV -1 def\n'), '-b'),
    }
    # Decrypted: the fuzz target encrypts what follows "eexec" itself.
    clear, encrypted, _ = segments(entries['rebuild-type1-leniv.pfb'])
    entries['rebuild-type1-decrypted.txt'] = clear + decrypt(encrypted)
    entries.update(hostile_variants())
    for name, data in entries.items():
        with open(os.path.join(CORPUS, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
