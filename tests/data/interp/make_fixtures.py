#!/usr/bin/python3
"""Content-run fixtures: one page per topic in pages.pdf, sharing one
resource dictionary. The golden traces beside it are the recording
device's output for each page (see tests/interp/InterpTraceTest.cpp)."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402

RESOURCES = """<<
 /ExtGState <<
   /LW << /LW 5 >>
   /OP1 << /OP true >>
   /OP2 << /op false /OP true >>
   /TR4bad << /TR [/Identity 20 0 R 20 0 R (x)] >>
   /TR4 << /TR [20 0 R 20 0 R 20 0 R 20 0 R] >>
   /TRid << /TR /Identity >>
   /TR2f << /TR2 20 0 R /TR /Identity >>
   /Blend << /BM /Multiply >>
   /BadBM << /BM /Nonsense >>
   /Alpha << /ca 0.5 /CA 0.25 /SA true >>
   /SMnone << /SMask /None >>
   /NotDict 7
 >>
 /ColorSpace << /CS0 /DeviceGray /CSPat [/Pattern /DeviceRGB] /Bad [/Nonsense] >>
 /Pattern << /P0 21 0 R >>
>>"""

PAGES = [
    # 1 operand rules
    b"""9 1 0 0 1 5 5 cm
0 0 m 5 l 10 10 l S
/DeviceRGB cs 1 2 3 4 5 sc 0.5 0.25 sc 1 0.5 0 sc
(s) 12 Tf
1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 w
0.5 g 1.5 g -0.1 g
2.5 J 1 J /Foo 3 j (x) 4 j 7 M
1 2 xyz 3 w
BX 4 w nonsense EX
""",
    # 2 path construction and painting
    b"""10 20 l S
5 5 m 15 5 l 15 15 l h f
0 0 10 10 re 20 20 l S
0 0 m 10 0 l 10 10 20 20 30 30 c 5 5 40 40 v 1 1 2 2 y s
1 1 m 2 2 l B 1 1 m 2 2 l B* 1 1 m 2 2 l b 1 1 m 2 2 l b* 1 1 m 2 2 l F 1 1 m 2 2 l f*
h n
""",
    # 3 pending clip
    b"""10 20 l S W
0 0 10 10 re n
0 0 m W S
1 1 m 5 5 l W W* S
2 2 m 6 6 l W f 7 7 m 8 8 l S
""",
    # 4 save and restore
    b"""Q 1 w q 2 w q 3 w Q Q Q q 4 w
""",
    # 5 ExtGState
    b"""/LW gs /Missing gs /NotDict gs /OP1 gs /OP2 gs /TR4bad gs /TR4 gs /TRid gs /TR2f gs
/Blend gs /BadBM gs /Alpha gs /SMnone gs
""",
    # 6 dashes and flatness
    b"""[0 0] 0 d [3 -1] 0 d [3 1] 2 d [] 0 d [(a) 2] 1 d
99999999999.5 i -5 i 50.7 i
""",
    # 7 marked and optional content
    b"""/OC /P BDC 0 0 10 10 re f EMC
/OC BMC 20 20 10 10 re f /X BMC 1 w EMC 30 30 5 5 re f EMC
40 40 5 5 re f /Tag MP /Tag /P DP
""",
    # 8 colour spaces and patterns
    b"""/CS0 cs 0.3 sc /DeviceCMYK CS 0 0 0 1 SC 1 SC
/Bad cs /Nonsense CS
/Pattern cs /Nope scn 0 0 5 5 re f
/CSPat CS 0.1 0.2 0.3 /P0 SCN 0.1 0.2 SCN 0.5 0.6 0.7 /Nope SCN
/DeviceRGB cs 0.1 /N 0.3 scn 1 scn
""",
]


def main():
    b = PdfBuilder().header("1.6")
    n = len(PAGES)
    first_page = 30
    kids = " ".join("%d 0 R" % (first_page + 2 * i) for i in range(n))
    # Object 6 turns View off: the usage mask becomes Print and Export.
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << >> >> >>")
    b.obj(2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n))
    b.obj(5, RESOURCES)
    b.obj(6, "<< /Type /OCG /Name (screen) /Usage << /View << /ViewState /OFF >> >> >>")
    b.obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
    b.obj(21, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
              "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >>")
    for i, content in enumerate(PAGES):
        page, stream = first_page + 2 * i, first_page + 2 * i + 1
        b.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /CropBox [10 10 90 190] "
                    "/Resources 5 0 R /Contents %d 0 R >>" % stream)
        b.stream(stream, "", content)
    b.xref().trailer("/Root 1 0 R").startxref()
    with open(os.path.join(here, "pages.pdf"), "wb") as f:
        f.write(b.data())


main()
