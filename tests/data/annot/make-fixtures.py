#!/usr/bin/python3
# Annotation and form pages with their reference images drawn by mutool (the
# reference renderer) at 72 and 150 dpi as RGB PNG images. Run from this
# folder with /usr/bin/python3; needs mutool (mupdf-tools), reportlab, fontTools
# and the URW fonts (fonts-urw-base35).
#   annots.pdf   hand-written: appearance streams of several kinds, scaled
#                into their rectangles, chosen by appearance state, and
#                hidden ones that are not drawn.
#   fields.pdf   hand-written form whose fields have no appearances and ask
#                for them (NeedAppearances): backgrounds and borders.
#   filled.pdf   hand-written form with values and a checked box, in
#                subsets of URW's Nimbus Sans and Dingbats (CFF, embedded:
#                both renderers use the same glyphs).
#   reportlab.pdf  reportlab's form fields with the appearances it writes.
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

DPIS = (72, 150)


def write_pdf(path, objs):
    """objs: bodies of objects 1..n; object 1 is the catalog."""
    open(path, 'wb').write(numbered_document(objs))


def stream(dict_entries, content):
    return b'<< %s /Length %d >>\nstream\n' % (dict_entries, len(content)) + content + b'\nendstream'


def annots_pdf():
    content = b'0.85 g 10 10 60 40 re f'
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Contents 4 0 R '
        b'/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>',
        stream(b'', content),
        # A square whose 10 x 10 appearance is stretched over 60 x 30.
        b'<< /Type /Annot /Subtype /Square /Rect [120 10 180 40] /AP << /N 11 0 R >> >>',
        # A state dictionary: the On state is drawn.
        b'<< /Type /Annot /Subtype /Stamp /Rect [20 70 50 100] /AS /On '
        b'/AP << /N << /On 12 0 R /Off 13 0 R >> >> >>',
        # Hidden and no-view annotations are not drawn.
        b'<< /Type /Annot /Subtype /Square /Rect [80 70 110 100] /F 2 /AP << /N 13 0 R >> >>',
        b'<< /Type /Annot /Subtype /Square /Rect [80 110 110 140] /F 32 /AP << /N 13 0 R >> >>',
        # A note with an appearance whose BBox does not start at 0 0.
        b'<< /Type /Annot /Subtype /Text /Rect [130 70 170 110] /AP << /N 14 0 R >> >>',
        # Rect corners given in reverse order.
        b'<< /Type /Annot /Subtype /Ink /Rect [190 140 130 120] /AP << /N 15 0 R >> >>',
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 10 10]', b'0 0 1 rg 1 1 8 8 re f 1 0 0 RG 1 w 0.5 0.5 9 9 re S'),
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 30 30]', b'0 0.6 0 rg 0 0 30 30 re f 1 g 8 8 14 14 re f'),
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 30 30]', b'1 0 0 rg 0 0 30 30 re f'),
        stream(b'/Type /XObject /Subtype /Form /BBox [100 100 140 140]',
               b'1 0.8 0 rg 100 100 40 40 re f 0 g 2 w 105 105 m 135 135 l S'),
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 60 20]', b'0.5 0 0.5 RG 3 w 2 10 m 58 10 l S'),
    ]
    write_pdf('annots.pdf', objs)


def fields_pdf():
    # No appearance streams; the viewer makes them from MK, BS, DA and V.
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>',
        b'<< /NeedAppearances true /Fields [5 0 R 6 0 R 7 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) '
        b'/DR << /Font << /Helv 9 0 R /ZaDb 10 0 R >> >> >>',
        # Empty text fields: background and a solid border, a dashed one.
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V () /Rect [10 100 110 130] '
        b'/MK << /BG [0.5 0.7 1] /BC [0 0 1] >> /BS << /W 2 /S /S >> >>',
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 50 110 80] '
        b'/MK << /BG [1 1 0.3] /BC [1 0 0] >> /BS << /W 3 /S /S >> >>',
        # A grey frame without a background.
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Rect [10 10 110 30] '
        b'/MK << /BC [0.3] >> /BS << /W 2 >> >>',
        # A list box with nothing selected shows only its frame.
        b'<< /Type /Annot /Subtype /Widget /FT /Ch /T (d) /Rect [130 20 190 130] '
        b'/MK << /BG [0.5 1 0.5] /BC [0 0.5 0] >> /BS << /W 1 >> >>',
        stream(b'', b''),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>',
    ]
    write_pdf('fields.pdf', objs)


def cff_subset(path, text=None, glyphs=None):
    """A CFF subset of an OpenType font and the widths of codes 32..122."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    opts = subset.Options()
    opts.layout_features = []
    opts.name_IDs = []
    opts.hinting = False
    opts.notdef_outline = True
    f = TTFont(path)
    s = subset.Subsetter(opts)
    s.populate(text=text or '', glyphs=glyphs or [])
    s.subset(f)
    cmap = f.getBestCmap()
    upm = f['head'].unitsPerEm
    widths = [round(f['hmtx'][cmap[c]][0] * 1000 / upm) if c in cmap else 0 for c in range(32, 123)]
    return f.getTableData('CFF '), widths


def font_file(cff):
    packed = zlib.compress(cff)
    return b'<< /Subtype /Type1C /Filter /FlateDecode /Length %d >>\nstream\n' % len(packed) + packed + b'\nendstream'


def filled_pdf():
    urw = '/usr/share/fonts/opentype/urw-base35/'
    sans, widths = cff_subset(urw + 'NimbusSans-Regular.otf', text='HeloAutsizdMi ')
    dings, _ = cff_subset(urw + 'D050000L.otf', glyphs=['a19'])
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>',
        b'<< /NeedAppearances true /Fields [5 0 R 6 0 R 7 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) '
        b'/DR << /Font << /Helv 9 0 R /ZaDb 11 0 R >> >> >>',
        # A fixed size, an automatic size, centred text.
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (Hello) /DA (/Helv 14 Tf 0 0 1 rg) '
        b'/Rect [10 100 110 130] /MK << /BC [0 0 1] >> /BS << /W 1 >> >>',
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (Auto sized) /Rect [10 50 110 80] '
        b'/MK << /BC [1 0 0] >> /BS << /W 1 >> >>',
        b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (d) /Q 1 /V (Mid) /DA (/Helv 12 Tf 0 g) '
        b'/Rect [10 10 110 40] /MK << /BC [0 0.5 0] >> /BS << /W 1 >> >>',
        # A checked box: "3" in ZapfDingbats, the check mark a19.
        b'<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Yes /AS /Yes /DA (/Helv 0 Tf 0 g) '
        b'/Rect [130 100 160 130] /MK << /BC [0] >> /BS << /W 1 >> >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 122 '
        b'/Widths [' + b' '.join(b'%d' % w for w in widths) + b'] /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>',
        b'<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -300 1034 962] '
        b'/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 /FontFile3 13 0 R >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /FirstChar 51 /LastChar 51 /Widths [755] '
        b'/Encoding << /Differences [51 /a19] >> /FontDescriptor 12 0 R >>',
        b'<< /Type /FontDescriptor /FontName /ZapfDingbats /Flags 4 /FontBBox [-1 -143 981 820] '
        b'/ItalicAngle 0 /Ascent 820 /Descent -143 /CapHeight 820 /StemV 90 /FontFile3 14 0 R >>',
        font_file(sans),
        font_file(dings),
    ]
    write_pdf('filled.pdf', objs)


def reportlab_pdf():
    from reportlab.lib import colors
    from reportlab.pdfgen import canvas
    c = canvas.Canvas('reportlab.pdf', pagesize=(220, 160))
    c.setFillColor(colors.Color(0.9, 0.9, 0.9))
    c.rect(0, 0, 220, 160, stroke=0, fill=1)
    f = c.acroForm
    f.textfield(name='name', value='', x=10, y=110, width=120, height=30, borderWidth=2,
                borderColor=colors.blue, fillColor=colors.Color(0.5, 0.7, 1), borderStyle='solid')
    f.textfield(name='bevel', value='', x=10, y=60, width=120, height=30, borderWidth=3,
                borderColor=colors.red, fillColor=colors.Color(1, 1, 0.3), borderStyle='bevelled')
    f.textfield(name='inset', value='', x=10, y=10, width=120, height=30, borderWidth=3,
                borderColor=colors.green, fillColor=colors.white, borderStyle='inset')
    f.checkbox(name='box', checked=False, x=150, y=110, size=30, borderColor=colors.black,
               fillColor=colors.Color(1, 0.5, 0.5), borderWidth=2, buttonStyle='check')
    f.radio(name='r', value='one', selected=False, x=150, y=60, size=30, borderColor=colors.black,
            fillColor=colors.Color(0.5, 1, 0.5), borderWidth=2, shape='circle')
    f.radio(name='r', value='two', selected=False, x=150, y=10, size=30, borderColor=colors.purple,
            fillColor=colors.Color(0.6, 0.6, 1), borderWidth=2, shape='square')
    c.showPage()
    c.save()


if __name__ == '__main__':
    annots_pdf()
    fields_pdf()
    filled_pdf()
    reportlab_pdf()
    for name in ('annots', 'fields', 'filled', 'reportlab'):
        for dpi in DPIS:
            subprocess.check_call(['mutool', 'draw', '-q', '-c', 'rgb', '-r', str(dpi),
                                   '-o', '%s-%d.png' % (name, dpi), name + '.pdf'])
