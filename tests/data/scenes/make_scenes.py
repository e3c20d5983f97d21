#!/usr/bin/python3
# Hand-written pages for pictures that went wrong on public documents, with
# mutool's images of them (the reference renderer) at 72 and 150 dpi as RGB
# PNG images. Run from this folder with /usr/bin/python3; needs mutool.
#   stencil_pattern  image masks (inline and XObject) filled with a shading
#                    and a tiling pattern
#   jpx_indexed      a JPEG 2000 image with a palette whose PDF dictionary
#                    gives an Indexed colour space of other colours
#   oc_layers        optional content: groups off by /D /OFF, membership
#                    dictionaries, visibility expressions, /OC on XObjects,
#                    nested sections; page 2 holds text in a hidden layer,
#                    page 3 the cases mutool shows against the standard
#   oc_basestate     /BaseState /OFF with one group turned on, and
#                    annotations in a group that is off and one that is on
#   annots_unlisted  annotations of subtypes outside the kind table, drawn
#                    from their appearance; one hidden by its flags; /AS
#                    with a single appearance stream
#   blend_paper      the fifteen blend modes over the bare paper (they
#                    blend with the page's transparent backdrop, not with
#                    the paper), over a band painted white, at half opacity,
#                    and inside a non-isolated group
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

DPIS = (72, 150)


def stream(dict_entries, data, compress=False):
    if compress:
        data = zlib.compress(data)
        dict_entries += b' /Filter /FlateDecode'
    return b'<< %s /Length %d >>\nstream\n' % (dict_entries, len(data)) + data + b'\nendstream'


def write_pdf(path, objs):
    """objs: bodies of objects 1..n; object 1 is the catalog."""
    open(path, 'wb').write(numbered_document(objs, version='1.6', binary=True))


def ring_mask(n):
    """An n x n 1-bit mask, rows padded to bytes: 0 (painted) on a ring and a bar."""
    rows = b''
    c = (n - 1) / 2
    for y in range(n):
        bits = []
        for x in range(n):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            on = (n * 0.28 <= d <= n * 0.48) or (abs(y - c) < n * 0.08 and x > n * 0.2)
            bits.append(0 if on else 1)
        bits += [1] * ((8 - n % 8) % 8)
        rows += bytes(int(''.join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
    return rows


def stencil_pattern():
    n = 32
    mask = ring_mask(n)
    content = (b'q 90 0 0 90 5 5 cm /Pattern cs /P0 scn\n'
               b'BI /IM true /W %d /H %d ID\n' % (n, n) + mask + b'\nEI Q\n'
               b'q 90 0 0 90 105 5 cm /Pattern cs /P1 scn /Im1 Do Q\n')
    return [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R '
        b'/Resources << /Pattern << /P0 5 0 R /P1 6 0 R >> /XObject << /Im1 7 0 R >> >> >>',
        stream(b'', content),
        b'<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB '
        b'/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> '
        b'/Extend [true true] >> >>',
        stream(b'/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] '
               b'/XStep 10 /YStep 10 /Resources << >>', b'0 0.6 0 rg 0 0 6 10 re f 0.9 0.6 0 rg 6 0 4 10 re f'),
        stream(b'/Type /XObject /Subtype /Image /ImageMask true /Width %d /Height %d' % (n, n), mask),
    ]


def jpx_indexed():
    jp2 = open('../jpx/palette.jp2', 'rb').read()
    lookup = b''.join(bytes([255 - i * 7, 64 + i * 4, 255 - i * 5]) for i in range(37))
    return [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 45 39] /Contents 4 0 R '
        b'/Resources << /XObject << /Im1 5 0 R >> >> >>',
        stream(b'', b'q 33 0 0 27 6 6 cm /Im1 Do Q'),
        stream(b'/Type /XObject /Subtype /Image /Width 33 /Height 27 /Filter /JPXDecode '
               b'/ColorSpace [/Indexed /DeviceRGB 36 <%s>]' % lookup.hex().encode(), jp2),
    ]


def square(rgb, x, y):
    return b'%.2f %.2f %.2f rg %d %d 24 24 re f ' % (rgb + (x, y))


def oc_layers():
    # Groups: 5 L1 off, 6 L2 on, 7 L3 on. Each square sits on a grid; the
    # hidden ones are red, the shown ones green or blue.
    red, green, blue = (1, 0, 0), (0, 0.6, 0), (0, 0, 1)
    c = b''
    c += b'/OC /L1 BDC ' + square(red, 5, 70) + b'EMC\n'                 # group off
    c += b'/OC /L2 BDC ' + square(green, 35, 70) + b'EMC\n'              # group on
    c += b'/OC /L2 BDC /OC /L1 BDC ' + square(red, 65, 70) + b'EMC '     # nested: inner off
    c += square(green, 95, 70) + b'EMC\n'                                # outer still on
    c += b'/OC /MAnyOn BDC ' + square(green, 155, 70) + b'EMC\n'         # L1 or L2 on: yes
    c += b'/OC /MOr BDC ' + square(blue, 35, 40) + b'EMC\n'              # L1 or L3: yes
    c += b'/OC /MAllOff BDC ' + square(red, 65, 40) + b'EMC\n'           # L1 and L3 all off: no
    c += b'q 1 0 0 1 95 40 cm /FmOff Do Q q 1 0 0 1 125 40 cm /FmOn Do Q\n'
    c += b'q 24 0 0 24 155 40 cm /ImOff Do Q q 24 0 0 24 5 10 cm /ImOn Do Q\n'
    c += b'/OC /L1 BDC q ' + square(red, 35, 10) + b'Q EMC ' + square(blue, 65, 10) + b'\n'  # after a hidden q..Q
    c += b'/Tag BMC /OC /L1 BDC ' + square(red, 95, 10) + b'EMC ' + square(green, 125, 10) + b'EMC\n'
    # Page 3: the two cases where the reference renderer departs from the
    # standard (it shows both): all of L1 and L2 on, and not L2.
    strict = (b'/OC /MAllOn BDC ' + square(red, 5, 10) + b'EMC /OC /MNot BDC ' + square(red, 35, 10) + b'EMC ' +
              square(green, 65, 10))
    text = (b'BT /F1 12 Tf 10 50 Td (Shown) Tj ET '
            b'/OC /L1 BDC BT /F1 12 Tf 10 30 Td (Hidden) Tj ET EMC '
            b'/OC /MNot BDC BT /F1 12 Tf 10 10 Td (Concealed) Tj ET EMC')
    img = b'\xff\x00\x00' * 4
    imgGreen = b'\x00\x99\x00' * 4
    return [
        b'<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] '
        b'/D << /Order [5 0 R 6 0 R 7 0 R] /OFF [5 0 R] >> >> >>',
        b'<< /Type /Pages /Kids [3 0 R 15 0 R 21 0 R] /Count 3 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 185 100] /Contents 4 0 R /Resources 8 0 R >>',
        stream(b'', c),
        b'<< /Type /OCG /Name (L1) >>',
        b'<< /Type /OCG /Name (L2) >>',
        b'<< /Type /OCG /Name (L3) >>',
        b'<< /Properties << /L1 5 0 R /L2 6 0 R /L3 7 0 R '
        b'/MAllOn 17 0 R /MAnyOn 18 0 R /MNot 19 0 R /MOr 20 0 R /MAllOff 9 0 R >> '
        b'/XObject << /FmOff 10 0 R /FmOn 11 0 R /ImOff 12 0 R /ImOn 13 0 R >> '
        b'/Font << /F1 14 0 R >> >>',
        b'<< /Type /OCMD /OCGs [5 0 R 7 0 R] /P /AllOff >>',
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 24 24] /OC 5 0 R', square(red, 0, 0)),
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 24 24] /OC 6 0 R', square(green, 0, 0)),
        stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB '
               b'/BitsPerComponent 8 /OC 9 0 R', img),
        stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB '
               b'/BitsPerComponent 8 /OC << /Type /OCMD /OCGs 7 0 R >>', imgGreen),
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 185 100] /Contents 16 0 R /Resources 8 0 R >>',
        stream(b'', text),
        # Membership dictionaries are objects of their own, as producers write
        # them (the reference renderer shows direct ones whatever they say).
        b'<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>',
        b'<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>',
        b'<< /Type /OCMD /VE [/Not 6 0 R] >>',
        b'<< /Type /OCMD /VE [/Or 5 0 R [/And 7 0 R 6 0 R]] >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 95 45] /Contents 22 0 R /Resources 8 0 R >>',
        stream(b'', strict),
    ]


def oc_basestate():
    red, green = (1, 0, 0), (0, 0.6, 0)
    c = (b'/OC /L1 BDC ' + square(red, 5, 10) + b'EMC '
         b'/OC /L2 BDC ' + square(green, 35, 10) + b'EMC '
         b'/OC /L3 BDC ' + square(red, 65, 10) + b'EMC '
         b'/OC BMC ' + square(green, 95, 10) + b'EMC')
    return [
        b'<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] '
        b'/D << /BaseState /OFF /ON [6 0 R] >> >> >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 125 75] /Contents 4 0 R '
        b'/Resources << /Properties << /L1 5 0 R /L2 6 0 R /L3 7 0 R >> >> /Annots [10 0 R 11 0 R] >>',
        stream(b'', c),
        b'<< /Type /OCG /Name (L1) >>',
        b'<< /Type /OCG /Name (L2) >>',
        b'<< /Type /OCG /Name (L3) >>',
        # Annotations in a group that is off (L1) and one that is on (L2).
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 24 24]', square(red, 0, 0)),
        stream(b'/Type /XObject /Subtype /Form /BBox [0 0 24 24]', square(green, 0, 0)),
        b'<< /Type /Annot /Subtype /Square /Rect [5 45 29 69] /F 4 /OC 5 0 R /AP << /N 8 0 R >> >>',
        b'<< /Type /Annot /Subtype /Square /Rect [35 45 59 69] /F 4 /OC 6 0 R /AP << /N 9 0 R >> >>',
    ]


def annots_unlisted():
    kinds = [b'Screen', b'Squiggly', b'Caret', b'Redact', b'Watermark', b'3D', b'RichMedia',
             b'Projection', b'PrinterMark', b'TrapNet']
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>', None,
            stream(b'', b'0.9 0.9 0.9 rg 0 0 300 100 re f')]
    annots = []

    def add(body):
        objs.append(body)
        return len(objs)

    colours = [(0, 0.5, 0), (0, 0, 1), (0.6, 0, 0.6), (0, 0.5, 0.5), (0.8, 0.4, 0)]
    for i, k in enumerate(kinds):
        x, y = 10 + (i % 5) * 55, 55 - (i // 5) * 45
        ap = add(stream(b'/Type /XObject /Subtype /Form /BBox [0 0 40 30]',
                        b'%.1f %.1f %.1f rg 0 0 40 30 re f 1 1 1 rg 8 8 24 14 re f' % colours[i % 5]))
        annots.append(add(b'<< /Type /Annot /Subtype /%s /Rect [%d %d %d %d] /F 4 /AP << /N %d 0 R >> >>'
                          % (k, x, y, x + 40, y + 30, ap)))
    # Hidden by its flags (2): not drawn.
    ap = add(stream(b'/Type /XObject /Subtype /Form /BBox [0 0 40 30]', b'1 0 0 rg 0 0 40 30 re f'))
    annots.append(add(b'<< /Type /Annot /Subtype /Squiggly /Rect [120 35 160 50] /F 2 /AP << /N %d 0 R >> >>' % ap))
    # AS with a single appearance stream, for an unlisted and a listed kind: drawn.
    ap = add(stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 10]', b'0 0 0 rg 0 0 20 10 re f'))
    annots.append(add(b'<< /Type /Annot /Subtype /Caret /Rect [20 40 40 50] /F 4 /AS /On /AP << /N %d 0 R >> >>' % ap))
    annots.append(add(b'<< /Type /Annot /Subtype /Square /Rect [240 40 260 50] /F 4 /AS /Off /AP << /N %d 0 R >> >>'
                      % ap))
    objs[2] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Annots [%s] >>'
               % b' '.join(b'%d 0 R' % a for a in annots))
    return objs


BLEND_MODES = [b'Multiply', b'Screen', b'Overlay', b'Darken', b'Lighten', b'ColorDodge', b'ColorBurn', b'HardLight',
               b'SoftLight', b'Difference', b'Exclusion', b'Hue', b'Saturation', b'Color', b'Luminosity']


def blend_paper():
    gs = b' '.join(b'/B%d << /BM /%s >> /H%d << /BM /%s /ca 0.5 >>' % (i, m, i, m) for i, m in enumerate(BLEND_MODES))
    res = b'/ExtGState << %s >>' % gs
    # Rows from the top: over the paper; half opaque over the paper; in a
    # non-isolated group over the paper; over a band painted white (the
    # separable modes only: the non-separable ones are computed otherwise
    # by mutool); half opaque over that band.
    content = b'1 1 1 rg 0 0 400 70 re f '
    for i in range(len(BLEND_MODES)):
        x = 10 + i * 25
        content += b'q /B%d gs 0.9 0.3 0.1 rg %d 230 20 20 re f Q ' % (i, x)
        content += b'q /H%d gs 0.1 0.5 0.9 rg %d 190 20 20 re f Q ' % (i, x)
        content += b'q /G%d Do Q ' % i
        if i < 11:
            content += b'q /B%d gs 0.9 0.3 0.1 rg %d 40 20 20 re f Q ' % (i, x)
            content += b'q /H%d gs 0.1 0.5 0.9 rg %d 10 20 20 re f Q ' % (i, x)
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>', None,
            stream(b'', content)]
    forms = []
    for i in range(len(BLEND_MODES)):
        x = 10 + i * 25
        objs.append(stream(b'/Type /XObject /Subtype /Form /BBox [0 0 400 270] /Group << /S /Transparency /I false >> '
                           b'/Resources << %s >>' % res,
                           b'0.2 0.7 0.3 rg %d 120 10 40 re f /B%d gs 0.9 0.3 0.1 rg %d 130 20 20 re f' % (x, i, x)))
        forms.append(b'/G%d %d 0 R' % (i, len(objs)))
    objs[2] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 270] /Contents 4 0 R /Resources << %s '
               b'/XObject << %s >> >> >>' % (res, b' '.join(forms)))
    return objs


SCENES = {
    'stencil_pattern': stencil_pattern,
    'jpx_indexed': jpx_indexed,
    'oc_layers': oc_layers,
    'oc_basestate': oc_basestate,
    'annots_unlisted': annots_unlisted,
    'blend_paper': blend_paper,
}

if __name__ == '__main__':
    for name, make in SCENES.items():
        write_pdf(name + '.pdf', make())
        for dpi in DPIS:
            subprocess.check_call(['mutool', 'draw', '-q', '-c', 'rgb', '-r', str(dpi), '-o',
                                   '%s-%d.png' % (name, dpi), name + '.pdf', '1'])
