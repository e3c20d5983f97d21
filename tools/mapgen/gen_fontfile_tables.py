#!/usr/bin/python3
"""Writes engine/graphics/fontfile/generated/FoFiTables.cpp: the static name tables of
the font-file parsers.

Sources: the 391 CFF standard strings and the three predefined CFF charsets as
carried by fontTools (fontTools.cffLib), Adobe StandardEncoding from
fontTools.encodings.StandardEncoding; the Expert encoding and the 258
Macintosh glyph names are written out below (the Macintosh list in this
engine's own spelling, e.g. "CR", "mu1", "Ohm").

Usage: /usr/bin/python3 tools/mapgen/gen_fontfile_tables.py > engine/graphics/fontfile/generated/FoFiTables.cpp
"""
import sys

from fontTools import cffLib
from fontTools.encodings.StandardEncoding import StandardEncoding

MAC_GLYPH_NAMES = """
.notdef null CR space exclam quotedbl numbersign dollar percent ampersand quotesingle
parenleft parenright asterisk plus comma hyphen period slash zero one two three four five
six seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K
L M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore
grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright
asciitilde Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave
acircumflex adieresis atilde aring ccedilla eacute egrave ecircumflex edieresis iacute
igrave icircumflex idieresis ntilde oacute ograve ocircumflex odieresis otilde uacute
ugrave ucircumflex udieresis dagger degree cent sterling section bullet paragraph
germandbls registered copyright trademark acute dieresis notequal AE Oslash infinity
plusminus lessequal greaterequal yen mu1 partialdiff summation product pi integral
ordfeminine ordmasculine Ohm ae oslash questiondown exclamdown logicalnot radical florin
approxequal increment guillemotleft guillemotright ellipsis nbspace Agrave Atilde Otilde
OE oe endash emdash quotedblleft quotedblright quoteleft quoteright divide lozenge
ydieresis Ydieresis fraction currency guilsinglleft guilsinglright fi fl daggerdbl
periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute
Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex applelogo Ograve
Uacute Ucircumflex Ugrave dotlessi circumflex tilde overscore breve dotaccent ring
cedilla hungarumlaut ogonek caron Lslash lslash Scaron scaron Zcaron zcaron brokenbar Eth
eth Yacute yacute Thorn thorn minus multiply onesuperior twosuperior threesuperior
onehalf onequarter threequarters franc Gbreve gbreve Idot Scedilla scedilla Cacute
cacute Ccaron ccaron dmacron
""".split()

# Adobe ExpertEncoding: code -> glyph name.
EXPERT = {
    32: 'space', 33: 'exclamsmall', 34: 'Hungarumlautsmall', 36: 'dollaroldstyle',
    37: 'dollarsuperior', 38: 'ampersandsmall', 39: 'Acutesmall', 40: 'parenleftsuperior',
    41: 'parenrightsuperior', 42: 'twodotenleader', 43: 'onedotenleader', 44: 'comma',
    45: 'hyphen', 46: 'period', 47: 'fraction', 48: 'zerooldstyle', 49: 'oneoldstyle',
    50: 'twooldstyle', 51: 'threeoldstyle', 52: 'fouroldstyle', 53: 'fiveoldstyle',
    54: 'sixoldstyle', 55: 'sevenoldstyle', 56: 'eightoldstyle', 57: 'nineoldstyle',
    58: 'colon', 59: 'semicolon', 60: 'commasuperior', 61: 'threequartersemdash',
    62: 'periodsuperior', 63: 'questionsmall', 65: 'asuperior', 66: 'bsuperior',
    67: 'centsuperior', 68: 'dsuperior', 69: 'esuperior', 73: 'isuperior', 76: 'lsuperior',
    77: 'msuperior', 78: 'nsuperior', 79: 'osuperior', 82: 'rsuperior', 83: 'ssuperior',
    84: 'tsuperior', 86: 'ff', 87: 'fi', 88: 'fl', 89: 'ffi', 90: 'ffl',
    91: 'parenleftinferior', 93: 'parenrightinferior', 94: 'Circumflexsmall',
    95: 'hyphensuperior', 96: 'Gravesmall', 123: 'colonmonetary', 124: 'onefitted',
    125: 'rupiah', 126: 'Tildesmall', 161: 'exclamdownsmall', 162: 'centoldstyle',
    163: 'Lslashsmall', 166: 'Scaronsmall', 167: 'Zcaronsmall', 168: 'Dieresissmall',
    169: 'Brevesmall', 170: 'Caronsmall', 172: 'Dotaccentsmall', 175: 'Macronsmall',
    178: 'figuredash', 179: 'hypheninferior', 182: 'Ogoneksmall', 183: 'Ringsmall',
    184: 'Cedillasmall', 188: 'onequarter', 189: 'onehalf', 190: 'threequarters',
    191: 'questiondownsmall', 192: 'oneeighth', 193: 'threeeighths', 194: 'fiveeighths',
    195: 'seveneighths', 196: 'onethird', 197: 'twothirds', 200: 'zerosuperior',
    201: 'onesuperior', 202: 'twosuperior', 203: 'threesuperior', 204: 'foursuperior',
    205: 'fivesuperior', 206: 'sixsuperior', 207: 'sevensuperior', 208: 'eightsuperior',
    209: 'ninesuperior', 210: 'zeroinferior', 211: 'oneinferior', 212: 'twoinferior',
    213: 'threeinferior', 214: 'fourinferior', 215: 'fiveinferior', 216: 'sixinferior',
    217: 'seveninferior', 218: 'eightinferior', 219: 'nineinferior', 220: 'centinferior',
    221: 'dollarinferior', 222: 'periodinferior', 223: 'commainferior',
}
for i, c in enumerate('ABCDEFGHIJKLMNOPQRSTUVWXYZ'):
    EXPERT[97 + i] = c + 'small'
for code, base in zip(range(224, 256), [
        'Agrave', 'Aacute', 'Acircumflex', 'Atilde', 'Adieresis', 'Aring', 'AE', 'Ccedilla',
        'Egrave', 'Eacute', 'Ecircumflex', 'Edieresis', 'Igrave', 'Iacute', 'Icircumflex',
        'Idieresis', 'Eth', 'Ntilde', 'Ograve', 'Oacute', 'Ocircumflex', 'Otilde',
        'Odieresis', 'OE', 'Oslash', 'Ugrave', 'Uacute', 'Ucircumflex', 'Udieresis',
        'Yacute', 'Thorn', 'Ydieresis']):
    EXPERT[code] = base + 'small'


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def name_table(out, decl, names):
    out.append(decl + ' = {')
    for n in names:
        out.append('    %s,' % (c_str(n) if n else 'nullptr'))
    out.append('};')


def sid_table(out, decl, names, sids):
    out.append(decl + ' = {')
    vals = [str(sids[n]) for n in names]
    for i in range(0, len(vals), 12):
        out.append('    ' + ', '.join(vals[i:i + 12]) + ',')
    out.append('};')


def main():
    std = cffLib.cffStandardStrings
    assert len(std) == 391 and len(MAC_GLYPH_NAMES) == 258
    sids = {n: i for i, n in enumerate(std)}
    expert_charset = set(cffLib.cffIExpertStrings)
    # Every Expert encoding name is a glyph of the Expert charset.
    assert all(n in expert_charset for n in EXPERT.values()), 'expert name outside charset'
    assert len(EXPERT) == 165
    std_enc = [None if n == '.notdef' else n for n in StandardEncoding]
    exp_enc = [EXPERT.get(c) for c in range(256)]
    out = ['// Generated by tools/mapgen/gen_fontfile_tables.py; do not edit.',
           '#include "engine/graphics/fontfile/FoFiTables.h"', '']
    name_table(out, 'const char* const StandardEncodingNames[256]', std_enc)
    name_table(out, 'const char* const ExpertEncodingNames[256]', exp_enc)
    name_table(out, 'const char* const MacGlyphNames[258]', MAC_GLYPH_NAMES)
    name_table(out, 'const char* const CffStandardStrings[391]', std)
    sid_table(out, 'const uint16_t CffISOAdobeCharset[229]', cffLib.cffISOAdobeStrings, sids)
    sid_table(out, 'const uint16_t CffExpertCharset[166]', cffLib.cffIExpertStrings, sids)
    sid_table(out, 'const uint16_t CffExpertSubsetCharset[87]', cffLib.cffExpertSubsetStrings, sids)
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == "__main__":
    main()
