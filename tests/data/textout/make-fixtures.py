#!/usr/bin/python3
"""Writes the text-extraction fixtures: small PDF pages whose placed text is
known, and beside each NAME.pdf the file NAME.txt with that text in reading
order, one line of text a line, blocks separated by an empty line, pages by
a line holding only "\\f".

Run from anywhere: /usr/bin/python3 tests/data/textout/make-fixtures.py
(reportlab, cairo and the DejaVu fonts of Debian).
"""
import os
import subprocess
import sys
import tempfile

import cairo
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
RLE, PDF, LRE = "\u202b", "\u202c", "\u202a"

WORDS = ("text extraction groups glyphs into words and words into lines lines into blocks and blocks "
         "into flows so that the reading order follows the columns of the page from top to bottom").split()


def para(n, start=0):
    """n words cycling through WORDS from start."""
    return [WORDS[(start + i) % len(WORDS)] for i in range(n)]


def wrap(words, per_line):
    return [" ".join(words[i:i + per_line]) for i in range(0, len(words), per_line)]


def new_canvas(name, pagesize=A4):
    c = canvas.Canvas(os.path.join(HERE, name + ".pdf"), pagesize=pagesize, invariant=1, pageCompression=1)
    c.setCreator("make-fixtures.py")
    return c


def save(c, name, blocks_per_page):
    c.save()
    pages = []
    for blocks in blocks_per_page:
        pages.append("\n\n".join("\n".join(lines) for lines in blocks))
    with open(os.path.join(HERE, name + ".txt"), "w", encoding="utf-8") as f:
        f.write("\n\f\n".join(pages) + "\n")


def simple():
    c = new_canvas("simple")
    lines = wrap(para(40), 8)
    t = c.beginText(72, 760)
    t.setFont("Helvetica", 11)
    t.setLeading(14)
    for line in lines:
        t.textLine(line)
    c.drawText(t)
    save(c, "simple", [[lines]])


def columns():
    # A title across the page, then two columns drawn row by row (left and
    # right line of each row in turn), as some producers do.
    c = new_canvas("columns")
    title = ["Two columns drawn row by row"]
    c.setFont("Helvetica-Bold", 16)
    c.drawString(72, 780, title[0])
    left = wrap(para(60, 0), 5)
    right = wrap(para(60, 7), 5)
    c.setFont("Times-Roman", 10)
    for i in range(max(len(left), len(right))):
        y = 740 - 12 * i
        if i < len(left):
            c.drawString(72, y, left[i])
        if i < len(right):
            c.drawString(320, y, right[i])
    save(c, "columns", [[title, left, right]])


def three_columns_cairo():
    # cairo's own fonts and text output: three columns of a newspaper page.
    path = os.path.join(HERE, "three-columns.pdf")
    surface = cairo.PDFSurface(path, 595, 842)
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2020-01-01T00:00:00Z")
    ctx = cairo.Context(surface)
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(9)
    cols = [wrap(para(36, k * 11), 4) for k in range(3)]
    for k, lines in enumerate(cols):
        for i, line in enumerate(lines):
            ctx.move_to(50 + 180 * k, 80 + 11 * i)
            ctx.show_text(line)
    surface.finish()
    with open(os.path.join(HERE, "three-columns.txt"), "w", encoding="utf-8") as f:
        f.write("\n\n".join("\n".join(lines) for lines in cols) + "\n")


def rotated():
    # Page 1: the page itself turned by /Rotate 90 (reportlab turns the
    # media box to landscape as well). Page 2: text drawn at 90 degrees
    # (running up) on an upright page.
    c = new_canvas("rotated")
    c.setPageRotation(90)
    lines1 = wrap(para(24, 3), 6)
    t = c.beginText(72, 500)
    t.setFont("Helvetica", 12)
    t.setLeading(15)
    for line in lines1:
        t.textLine(line)
    c.drawText(t)
    c.showPage()
    c.setPageRotation(0)
    lines2 = wrap(para(24, 9), 6)
    c.saveState()
    c.translate(300, 150)
    c.rotate(90)
    t = c.beginText(0, 0)
    t.setFont("Helvetica", 12)
    t.setLeading(15)
    for line in lines2:
        t.textLine(line)
    c.drawText(t)
    c.restoreState()
    save(c, "rotated", [[lines1], [lines2]])


def superscripts():
    c = new_canvas("superscripts")
    t = c.beginText(72, 760)
    t.setFont("Helvetica", 12)
    t.textOut("Einstein wrote E = mc")
    t.setFont("Helvetica", 8)
    t.setRise(5)
    t.textOut("2")
    t.setRise(0)
    t.setFont("Helvetica", 12)
    t.textOut(" in 1905 and water is H")
    t.setFont("Helvetica", 8)
    t.setRise(-3)
    t.textOut("2")
    t.setRise(0)
    t.setFont("Helvetica", 12)
    t.textOut("O")
    t.textLine("")
    t.textOut("a footnote mark follows")
    t.setFont("Helvetica", 8)
    t.setRise(5)
    t.textOut("1")
    t.setRise(0)
    t.setFont("Helvetica", 12)
    t.textLine(" this word")
    c.drawText(t)
    lines = ["Einstein wrote E = mc2 in 1905 and water is H2O", "a footnote mark follows1 this word"]
    save(c, "superscripts", [[lines]])


def hyphenation():
    c = new_canvas("hyphenation")
    lines = ["the hyphenated words of this para-", "graph stay as they were placed and extrac-",
             "tion keeps the hyphen at the end of a", "line without joining the two halves"]
    t = c.beginText(72, 760)
    t.setFont("Times-Roman", 12)
    t.setLeading(14)
    for line in lines:
        t.textLine(line)
    c.drawText(t)
    save(c, "hyphenation", [[lines]])


def table():
    # Page 1: a grid whose columns lie less than half a font size apart:
    # each row reads as one line. Page 2: the same grid with columns two
    # font sizes apart: each column is a block of its own (words beside a
    # block on four or more baselines are not pulled into it), read top to
    # bottom, columns left to right.
    rows = [["Item", "Qty", "Price", "Total"], ["apples", "3", "0.50", "1.50"], ["pears", "12", "0.40", "4.80"],
            ["plums", "7", "0.25", "1.75"], ["sum", "22", "0.00", "8.05"]]
    c = new_canvas("table")
    c.setFont("Helvetica", 10)
    widths = [max(pdfmetrics.stringWidth(r[k], "Helvetica", 10) for r in rows) for k in range(4)]
    pages = []
    for gap in (3, 20):
        xs = [72]
        for w in widths[:-1]:
            xs.append(xs[-1] + w + gap)
        c.setFont("Helvetica", 10)
        for r, row in enumerate(rows):
            y = 760 - 13 * r
            for x, cell in zip(xs, row):
                c.drawString(x, y, cell)
            c.line(70, y - 3, xs[-1] + widths[-1] + 2, y - 3)
        c.showPage()
        if gap < 10:
            pages.append([[" ".join(row) for row in rows]])
        else:
            pages.append([[row[k] for row in rows] for k in range(4)])
    save(c, "table", pages)


def hebrew():
    # Hebrew set right to left: the producer places the glyphs in visual
    # order (the string reversed), as bidi-aware producers do.
    pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU))
    c = new_canvas("hebrew")
    logical = ["שלום עולם זה טקסט", "בעברית מימין לשמאל"]
    c.setFont("DejaVuSans", 14)
    for i, line in enumerate(logical):
        visual = line[::-1]
        c.drawRightString(520, 760 - 18 * i, visual)
    # A mixed line, logically "תחילה PDF סוף": drawn as "ףוס PDF הליחת".
    c.drawRightString(520, 760 - 18 * 2, "סוף"[::-1] + " PDF " + "תחילה"[::-1])
    expected = [RLE + line + PDF for line in logical]
    # Read from the right: "תחילה " (the space is neutral and joins the
    # right-to-left run), then the left-to-right run " PDF", then "סוף".
    expected.append(RLE + "תחילה " + LRE + " PDF" + PDF + "סוף" + PDF)
    save(c, "hebrew", [[expected]])


def cjk():
    # Japanese through a non-embedded CID font and Adobe's Unicode CMaps.
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
    c = new_canvas("cjk")
    lines = ["日本語の文章を抽出します", "二行目もあります"]
    c.setFont("HeiseiMin-W3", 12)
    for i, line in enumerate(lines):
        c.drawString(72, 760 - 16 * i, line)
    save(c, "cjk", [[lines]])


def glyph_names():
    # A Type 3 font whose glyphs are named only in the numeric forms
    # "uniXXXX" (one a ligature of two) and "uXXXX[XX]", with no ToUnicode,
    # as FontForge names glyphs outside the glyph list.
    names = ["uni0048", "uni0065", "u006C", "uni006F", "uni0020", "uni0063", "uni0061", "u0066", "uni00E9",
             "uni00660069", "uni006E", "u1F600"]
    text = "Hello caf\u00e9 fine \U0001F600"
    codes = {n: 65 + i for i, n in enumerate(names)}
    shown = ["uni0048", "uni0065", "u006C", "u006C", "uni006F", "uni0020", "uni0063", "uni0061", "u0066",
             "uni00E9", "uni0020", "uni00660069", "uni006E", "uni0065", "uni0020", "u1F600"]
    widths = [250 if n == "uni0020" else 500 for n in names]
    procs = " ".join("/%s %d 0 R" % (n, 10 + i) for i, n in enumerate(names))
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /T3 5 0 R >> >> "
           "/Contents 4 0 R >>",
        5: "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/FirstChar 65 /LastChar %d /Widths [%s] /Encoding << /Type /Encoding /Differences [65 %s] >> "
           "/CharProcs << %s >> /Resources << >> >>"
           % (64 + len(names), " ".join(map(str, widths)), " ".join("/" + n for n in names), procs),
    }
    content = "BT /T3 20 Tf 40 100 Td <%s> Tj ET" % "".join("%02X" % codes[n] for n in shown)
    streams = {4: ("", content.encode())}
    for i, n in enumerate(names):
        box = b"" if n == "uni0020" else b" 50 0 400 700 re f"
        streams[10 + i] = ("", b"%d 0 0 0 500 700 d1" % widths[i] + box)
    with open(os.path.join(HERE, "glyph-names.pdf"), "wb") as f:
        f.write(numbered_document(objs, streams))
    with open(os.path.join(HERE, "glyph-names.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")


def type1_raw(name, version, family, encoding, bbox, charstrings):
    """A Type 1 program in t1disasm's form: the font's name and version, its
    family, the text that defines its Encoding, its bounding box and the
    CharStrings entries."""
    return """%%!PS-AdobeFont-1.0: %s %s
11 dict begin
/FontInfo 2 dict dup begin
/FullName (%s) readonly def
/FamilyName (%s) readonly def
end readonly def
/FontName /%s def
%s
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {%s} readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [] def
/MinFeature{16 16}def
/password 5839 def
/Subrs 0 array
ND
2 index /CharStrings %d dict dup begin
%s
end
end
readonly put
noaccess put
dup/FontName get exch definefont pop
mark currentfile closefile
""" % (name, version, name, family, name, encoding, bbox, len(charstrings), "\n".join(charstrings))


# Two glyphs named as cmsy10 names its math angle brackets, at their codes of
# cmsy10's built-in encoding.
CMSY_RAW = type1_raw("CMSY10", "003.002", "Computer Modern", """/Encoding 256 array
0 1 255 {1 index exch /.notdef put} for
dup 104 /angbracketleft put
dup 105 /angbracketright put
readonly def""", "-29 -960 1116 775", ["""/.notdef {
	0 389 hsbw
	endchar
	} ND""", """/angbracketleft {
	50 389 hsbw
	250 -250 rmoveto
	-200 500 rlineto
	200 500 rlineto
	-40 0 rlineto
	-200 -500 rlineto
	200 -500 rlineto
	closepath
	endchar
	} ND""", """/angbracketright {
	50 389 hsbw
	0 -250 rmoveto
	200 500 rlineto
	-200 500 rlineto
	40 0 rlineto
	200 -500 rlineto
	-200 -500 rlineto
	closepath
	endchar
	} ND"""])


def type1_program(raw):
    """The program assembled by t1asm (t1utils): its bytes for a FontFile
    stream and the lengths of its clear-text, encrypted and zero parts."""
    with tempfile.TemporaryDirectory() as tmp:
        src, pfb = os.path.join(tmp, "font.raw"), os.path.join(tmp, "font.pfb")
        with open(src, "w") as f:
            f.write(raw)
        subprocess.run(["t1asm", "-b", src, pfb], check=True)
        with open(pfb, "rb") as f:
            data = f.read()
    parts = []
    at = 0
    while at + 6 <= len(data) and data[at] == 0x80 and data[at + 1] in (1, 2):
        n = int.from_bytes(data[at + 2:at + 6], "little")
        parts.append(data[at + 6:at + 6 + n])
        at += 6 + n
    clear, binary, zeros = parts[0], parts[1], b"".join(parts[2:])
    return clear + binary + zeros, (len(clear), len(binary), len(zeros))


def lost_characters():
    # Characters that text extraction lost, one kind a line:
    # 1. a TeX symbol font (an embedded Type 1 program, only its clear-text
    #    part) whose built-in encoding names the math angle brackets
    #    "angbracketleft" and "angbracketright", outside the Adobe Glyph List;
    # 2. a Type 3 font whose glyphs are named by the character itself
    #    (".", ",", "0" ..., and "#28" for "(", as graphviz's bitmap fonts
    #    name them);
    # 3. a Type 3 font of dvips's numbered glyphs "a0" ... "a255": "a1" looks
    #    like two hexadecimal digits, yet "a48" is the digit 0;
    # 4. a simple font whose ToUnicode map gives its codes with four digits
    #    (<00ad> for code 173 named "minus", as gropdf writes);
    # 5. a Type 0 font whose ToUnicode map gives mathematical italic letters
    #    as UTF-16 surrogate pairs (<D835DC65> for U+1D465, as LuaTeX writes);
    # 6. a font whose glyphs are variants and ligatures named as the glyph
    #    list reads them: "hyphen.alt", "zero.alt4", "f_f_i".
    cmsy, lengths = type1_program(CMSY_RAW)
    punct = {40: "(", 41: ")", 44: ",", 45: "-", 46: ".", 48: "0", 49: "1", 50: "2", 51: "3", 52: "4", 53: "5",
             61: "="}
    # Delimiters are named by their code after a "#", the "#" itself
    # written #23 in the file (the name /#2328 is "#28").
    punct_names = {c: "#23%02X" % c if ch in "()" else ch for c, ch in punct.items()}
    dvips = {c: "a%d" % c for c in list(range(0, 10)) + list(range(48, 58)) + list(range(65, 91))
             + list(range(97, 123))}

    def type3(names):
        first, last = min(names), max(names)
        widths = " ".join("500" if c in names else "0" for c in range(first, last + 1))
        diffs = " ".join("%d /%s" % (c, names[c]) for c in sorted(names))
        procs = " ".join("/%s 20 0 R" % names[c] for c in sorted(names))
        return ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/FirstChar %d /LastChar %d /Widths [%s] /Encoding << /Type /Encoding /Differences [%s] >> "
                "/CharProcs << %s >> /Resources << >> >>" % (first, last, widths, diffs, procs))

    variants = {45: "hyphen.alt", 48: "zero.alt4", 49: "one", 97: "a", 99: "c", 101: "e", 105: "i", 108: "l",
                109: "m", 111: "o", 126: "f_f_i"}
    lines = ["colormap={\u27e8name\u27e9}", "(3.14, 1-0=1)", "Page 42", "e-mail fine", "\U0001d465=\U0001d466",
             "e-mail office 10"]
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 240] /Resources << /Font << /H 5 0 R /S 6 0 R "
           "/P 8 0 R /D 9 0 R /G 10 0 R /M 12 0 R /V 14 0 R >> >> /Contents 4 0 R >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        6: "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMSY10 /FirstChar 104 /LastChar 105 "
           "/Widths [389 389] /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+CMSY10 /Flags 4 "
           "/FontBBox [-29 -960 1116 775] /ItalicAngle -14 /Ascent 750 /Descent -194 /CapHeight 683 "
           "/StemV 40 /FontFile 7 0 R >> >>",
        8: type3(punct_names),
        9: type3(dvips),
        14: type3(variants),
        10: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
            "/BaseEncoding /WinAnsiEncoding /Differences [140 /fi 173 /minus] >> /ToUnicode 11 0 R >>",
        12: "<< /Type /Font /Subtype /Type0 /BaseFont /LatinModernMath /Encoding /Identity-H "
            "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LatinModernMath "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 "
            "/FontDescriptor << /Type /FontDescriptor /FontName /LatinModernMath /Flags 4 "
            "/FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >> >>] "
            "/ToUnicode 13 0 R >>",
    }

    def shown(text, codes=None):
        return "<%s>" % "".join("%02X" % (codes[ch] if codes else ord(ch)) for ch in text)

    by_char = {v: k for k, v in punct.items()}
    by_dvips = {chr(k): k for k in dvips}
    content = "\n".join([
        "BT /H 12 Tf 40 200 Td (colormap={) Tj /S 12 Tf <68> Tj /H 12 Tf (name) Tj /S 12 Tf <69> Tj /H 12 Tf (}) Tj ET",
        "BT /P 12 Tf 40 160 Td %s Tj 42 0 Td %s Tj ET" % (shown("(3.14,", by_char), shown("1-0=1)", by_char)),
        "BT /D 12 Tf 40 120 Td %s Tj 30 0 Td %s Tj ET" % (shown("Page", by_dvips), shown("42", by_dvips)),
        "BT /G 12 Tf 40 80 Td <65AD6D61696C> Tj ( ) Tj <8C6E65> Tj ET",
        "BT /M 12 Tf 40 40 Td <000100020003> Tj ET",
        "BT /V 12 Tf 40 10 Td (e-mail) Tj 42 0 Td (o~ce) Tj 30 0 Td (10) Tj ET",
    ]).encode()
    tounicode_simple = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                        b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        b"2 beginbfrange\n<008c> <008c> [<00660069>]\n<00ad> <00ad> <002d>\nendbfrange\n"
                        b"endcmap end end\n")
    tounicode_math = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                      b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      b"3 beginbfchar\n<0001> <D835DC65>\n<0002> <003D>\n<0003> <D835DC66>\nendbfchar\n"
                      b"endcmap end end\n")
    streams = {4: ("", content), 7: ("/Length1 %d /Length2 %d /Length3 %d " % lengths, cmsy),
               11: ("", tounicode_simple), 13: ("", tounicode_math),
               20: ("", b"500 0 0 0 500 700 d1 50 0 400 700 re f")}
    with open(os.path.join(HERE, "lost-characters.pdf"), "wb") as f:
        f.write(numbered_document(objs, streams))
    with open(os.path.join(HERE, "lost-characters.txt"), "w", encoding="utf-8") as f:
        f.write("\n\n".join(lines) + "\n")


# A Type 1 program in t1disasm's form with glyphs of an expert set (small
# capitals, old-style figures, fractions), each a bar of its own height, and
# the standard encoding as its own: codes reach them only by name.
EXPERT_GLYPHS = ["Asmall", "Bsmall", "Csmall", "oneoldstyle", "twooldstyle", "onehalf", "threequarters"]


def expert_raw():
    glyphs = ["/.notdef {\n\t0 500 hsbw\n\tendchar\n\t} ND", "/space {\n\t0 250 hsbw\n\tendchar\n\t} ND"]
    for i, name in enumerate(EXPERT_GLYPHS):
        h = 200 + 70 * i
        glyphs.append("/%s {\n\t50 500 hsbw\n\t0 0 rmoveto\n\t400 0 rlineto\n\t0 %d rlineto\n"
                      "\t-400 0 rlineto\n\tclosepath\n\tendchar\n\t} ND" % (name, h))
    return type1_raw("ExpertBars", "001.000", "ExpertBars", "/Encoding StandardEncoding def", "0 0 500 700", glyphs)


def mac_expert():
    # One line of small capitals, old-style figures and fractions three
    # times over an embedded program: through /MacExpertEncoding, through it
    # as the BaseEncoding under Differences (two codes renamed), and through
    # Differences alone over the program's standard encoding. The three
    # lines draw and read the same.
    program, lengths = type1_program(expert_raw())
    widths = " ".join("250" if c == 32 else "500" for c in range(32, 100))

    def font(encoding):
        return ("<< /Type /Font /Subtype /Type1 /BaseFont /ExpertBars /FirstChar 32 /LastChar 99 /Widths [%s] "
                "/Encoding %s /FontDescriptor 6 0 R >>" % (widths, encoding))

    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 160] /Resources << /Font << /E 5 0 R /D 8 0 R "
           "/C 9 0 R >> >> /Contents 4 0 R >>",
        5: font("/MacExpertEncoding"),
        6: "<< /Type /FontDescriptor /FontName /ExpertBars /Flags 32 /FontBBox [0 0 500 700] /ItalicAngle 0 "
           "/Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
        8: font("<< /Type /Encoding /BaseEncoding /MacExpertEncoding /Differences [65 /onehalf /threequarters] >>"),
        9: font("<< /Type /Encoding /Differences [49 /oneoldstyle /twooldstyle 72 /onehalf /threequarters "
                "97 /Asmall /Bsmall /Csmall] >>"),
    }
    content = (b"BT /E 20 Tf 20 120 Td (abc 12 HI) Tj ET\n"
               b"BT /D 20 Tf 20 70 Td (abc 12 AB) Tj ET\n"
               b"BT /C 20 Tf 20 20 Td (abc 12 HI) Tj ET\n")
    streams = {4: ("", content), 7: ("/Length1 %d /Length2 %d /Length3 %d " % lengths, program)}
    with open(os.path.join(HERE, "mac-expert.pdf"), "wb") as f:
        f.write(numbered_document(objs, streams))
    line = "\uf761\uf762\uf763 \uf731\uf732 \u00bd\u00be"
    with open(os.path.join(HERE, "mac-expert.txt"), "w", encoding="utf-8") as f:
        f.write("\n\n".join([line] * 3) + "\n")


def main():
    simple()
    columns()
    three_columns_cairo()
    rotated()
    superscripts()
    hyphenation()
    table()
    hebrew()
    cjk()
    glyph_names()
    lost_characters()
    mac_expert()


if __name__ == "__main__":
    main()
