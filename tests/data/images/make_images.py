#!/usr/bin/python3
# Image scenes for the image tests: every colour space and depth, decode
# arrays, image masks, colour-key, stencil and soft masks, inline images
# and JPEG data, each on a small page. The reference images NAME-DPI.png
# come from mutool (black box) at 72 and 150 dpi:
#   mutool draw -q -r DPI -c rgb -o NAME-DPI.png NAME.pdf
# Run with /usr/bin/python3 in this folder.
import io
import os
import subprocess
import sys
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document, stream_body as stream  # noqa: E402


def write_pdf(path, content, xobjects=(), extra=(), resources=b''):
    """One 200 x 200 page. xobjects: (name, dict bytes, data bytes) image or
    form streams referenced from the page resources; extra: further objects
    (dict bytes, data bytes or None) numbered after the XObjects."""
    objs = []
    n_x = len(xobjects)
    first_x = 5
    first_extra = first_x + n_x
    xo = b' '.join(b'/%s %d 0 R' % (name.encode(), first_x + i) for i, (name, _, _) in enumerate(xobjects))
    res = b'<< /XObject << ' + xo + b' >> ' + resources + b' >>'
    objs.append(b'<< /Type /Catalog /Pages 2 0 R >>')
    objs.append(b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
    objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources ' + res + b' /Contents 4 0 R >>')
    objs.append(stream(b'<< >>', content))
    for _, d, data in xobjects:
        objs.append(stream(d, data))
    for d, data in extra:
        objs.append(stream(d, data) if data is not None else d)
    open(path, 'wb').write(numbered_document(objs, version='1.5', binary=True))
    return first_extra


def img(w, h, bpc, cs, data, extra=b'', flate=True):
    if flate:
        return (b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d /ColorSpace %s '
                b'/Filter /FlateDecode %s>>' % (w, h, bpc, cs, extra), zlib.compress(data))
    return (b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d /ColorSpace %s %s>>'
            % (w, h, bpc, cs, extra), data)


def pack(samples, bpc, w):
    """Rows of samples packed at bpc bits, each row padded to a byte."""
    out = bytearray()
    for r in range(0, len(samples), w):
        acc, n = 0, 0
        for s in samples[r:r + w]:
            acc = (acc << bpc) | s
            n += bpc
            while n >= 8:
                n -= 8
                out.append((acc >> n) & 0xff)
        if n:
            out.append((acc << (8 - n)) & 0xff)
    return bytes(out)


BACKDROP = b'0.2 0.6 0.9 rg 0 0 200 100 re f 0.95 0.8 0.1 rg 0 100 200 100 re f '
PLACE = b'q 160 0 0 160 20 20 cm /Im Do Q'

scenes = {}


def scene(name, content, xobjects=(), extra=(), resources=b''):
    scenes[name] = (content, xobjects, extra, resources)


# Colour spaces and depths.
gray8 = bytes((x * 32 + y * 4) & 0xff for y in range(8) for x in range(8))
scene('gray8', PLACE, [('Im', *img(8, 8, 8, b'/DeviceGray', gray8))])
rgb8 = bytes(v for y in range(5) for x in range(6) for v in (x * 50, y * 60, 255 - x * 40))
scene('rgb8', PLACE, [('Im', *img(6, 5, 8, b'/DeviceRGB', rgb8))])
cmyk8 = bytes(v for y in range(4) for x in range(4) for v in (x * 80, y * 80, (x + y) * 30, 40 if x == y else 0))
scene('cmyk8', PLACE, [('Im', *img(4, 4, 8, b'/DeviceCMYK', cmyk8))])
# The same colours as filled rectangles: the engine's own vector fills are
# the reference for CMYK, whose conversion differs between renderers.
scene('cmyk8_fill', b' '.join(b'%.4f %.4f %.4f %.4f k %d %d 40 40 re f' % (
    *(v / 255 for v in cmyk8[(y * 4 + x) * 4:(y * 4 + x) * 4 + 4]), 20 + 40 * x, 140 - 40 * y)
    for y in range(4) for x in range(4)))
pal = bytes([255, 0, 0, 0, 160, 0, 0, 0, 255, 250, 250, 0, 0, 0, 0, 255, 255, 255, 128, 128, 128, 200, 100, 50])
idx = pack([(x + y) % 6 for y in range(3) for x in range(7)], 4, 7)
scene('indexed4', PLACE, [('Im', *img(7, 3, 4, b'[/Indexed /DeviceRGB 5 <%s>]' % pal[:18].hex().encode(), idx))])
g1 = pack([(x ^ y) & 1 for y in range(9) for x in range(9)], 1, 9)
scene('gray1', PLACE, [('Im', *img(9, 9, 1, b'/DeviceGray', g1, flate=False))])
g2 = pack([(x + y) % 4 for y in range(5) for x in range(5)], 2, 5)
scene('gray2', PLACE, [('Im', *img(5, 5, 2, b'/DeviceGray', g2))])
rgb16 = b''.join(min(65535, v * 257 + 11).to_bytes(2, 'big') for y in range(4) for x in range(4)
                 for v in (x * 80, 255 - y * 80, 128))
scene('rgb16', PLACE, [('Im', *img(4, 4, 16, b'/DeviceRGB', rgb16))])
scene('decode', PLACE, [('Im', *img(8, 8, 8, b'/DeviceGray', gray8, b'/Decode [1 0] '))])
scene('calrgb_decode', PLACE,
      [('Im', *img(6, 5, 8, b'[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]', rgb8, b'/Decode [0 1 1 0 0 0.5] '))])
# ICC-based RGB images (the profile is not read: its alternate converts), one
# with a Decode array, one whose profile's alternate is itself ICC-based.
ICC_RGB = 5 + 2
scene('icc_rgb', b'q 160 0 0 75 20 115 cm /Im Do Q q 160 0 0 75 20 10 cm /In Do Q',
      [('Im', *img(6, 5, 8, b'[/ICCBased %d 0 R]' % ICC_RGB, rgb8, b'/Decode [0 1 1 0 0 0.5] ')),
       ('In', *img(6, 5, 8, b'[/ICCBased %d 0 R]' % (ICC_RGB + 1), rgb8))],
      [(b'<< /N 3 /Alternate /DeviceRGB >>', b'not a profile'),
       (b'<< /N 3 /Alternate [/ICCBased %d 0 R] >>' % ICC_RGB, b'not a profile either')])

# Image masks painted with the fill colour, both polarities; one drawn
# rotated and mirrored.
mask = pack([1 if (x - 5) ** 2 + (y - 5) ** 2 > 16 else 0 for y in range(11) for x in range(11)], 1, 11)
mdict = b'<< /Type /XObject /Subtype /Image /Width 11 /Height 11 /ImageMask true %s>>'
scene('stencil', BACKDROP + b'0.8 0.1 0.1 rg q 90 0 0 90 10 60 cm /M Do Q q 0 90 -90 0 190 60 cm /N Do Q',
      [('M', mdict % b'', mask), ('N', mdict % b'/Decode [1 0] ', mask)])

# Colour key: the white samples are left out.
key_rgb = bytes(v for y in range(6) for x in range(6)
                for v in ((255, 255, 255) if (x + y) % 3 == 0 else (x * 40, 0, 200 - y * 30)))
scene('colorkey', BACKDROP + PLACE, [('Im', *img(6, 6, 8, b'/DeviceRGB', key_rgb, b'/Mask [250 255 250 255 250 255] '))])

# Explicit stencil masks: finer than the image (soft-mask route) and of
# the image's size.
fine = pack([1 if (x // 2 + y // 3) % 2 else 0 for y in range(12) for x in range(12)], 1, 12)
same = pack([1 if x + y < 6 else 0 for y in range(6) for x in range(6)], 1, 6)
scene('stencilmask',
      BACKDROP + b'q 90 0 0 90 10 55 cm /A Do Q q 90 0 0 90 105 55 cm /B Do Q',
      [('A', *img(6, 6, 8, b'/DeviceRGB', key_rgb, b'/Mask 7 0 R ')),
       ('B', *img(6, 6, 8, b'/DeviceRGB', key_rgb, b'/Mask 8 0 R '))],
      [(b'<< /Type /XObject /Subtype /Image /Width 12 /Height 12 /ImageMask true >>', fine),
       (b'<< /Type /XObject /Subtype /Image /Width 6 /Height 6 /ImageMask true /Decode [1 0] >>', same)])

# Soft-masked image over the backdrop.
smask = bytes(min(255, x * 36) for y in range(8) for x in range(8))
scene('smask', BACKDROP + PLACE, [('Im', *img(6, 5, 8, b'/DeviceRGB', rgb8, b'/SMask 6 0 R '))],
      [img(8, 8, 8, b'/DeviceGray', smask)])

# JPEG data through the DCT decoder, colour and grey.
im = Image.new('RGB', (16, 12))
for y in range(12):
    for x in range(16):
        im.putpixel((x, y), (x * 16, y * 20, 128))
buf = io.BytesIO()
im.save(buf, 'JPEG', quality=95)
jpg = buf.getvalue()
buf = io.BytesIO()
im.convert('L').save(buf, 'JPEG', quality=95)
jpg_gray = buf.getvalue()
# Inline images: abbreviated keys and an ASCII-hex filter; one whose
# raw bytes read as painting operators.
ops = b'1 0 0 rg 0 0 200 200 re f'
assert len(ops) == 25
scene('inline',
      b'q 160 0 0 40 20 140 cm BI /W 8 /H 2 /BPC 8 /CS /G /F /AHx ID\n' + gray8[:16].hex().encode() + b'>\nEI Q\n'
      b'q 160 0 0 40 20 80 cm BI /W 25 /H 1 /BPC 8 /CS /G ID\n' + ops + b'\nEI Q\n'
      b'q 0 0.5 0 rg 160 0 0 40 20 20 cm BI /W 11 /H 11 /IM true /D [1 0] ID\n' + mask + b'\nEI Q\n'
      # Decoders that read ahead must leave EI and what follows to the content.
      b'q 40 0 0 30 2 2 cm BI /W 16 /H 12 /BPC 8 /CS /RGB /F /DCT ID\n' + jpg + b'\nEI Q 1 0 0 rg 45 2 10 10 re f\n'
      b'q 40 0 0 30 158 2 cm BI /W 8 /H 8 /BPC 8 /CS /G /F /Fl ID\n' + zlib.compress(gray8) +
      b'\nEI Q 0 0 1 rg 145 2 10 10 re f')

scene('jpeg', b'q 160 0 0 80 20 110 cm /A Do Q q 160 0 0 80 20 20 cm /B Do Q',
      [('A', b'<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
             b'/Filter /DCTDecode >>', jpg),
       ('B', b'<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /BitsPerComponent 8 /ColorSpace /DeviceGray '
             b'/Filter /DCTDecode >>', jpg_gray)])

# Sheared and rotated placements.
scene('transformed', b'q 120 40 -30 100 60 20 cm /Im Do Q q 0 -60 60 0 20 190 cm /Im Do Q',
      [('Im', *img(6, 5, 8, b'/DeviceRGB', rgb8))])

# Blend modes 1 to 11 (the separable ones), one cell each over a backdrop
# of four colours, with two source colours; the non-separable modes are
# checked against their formulas in the blend table test.
SEPARABLE = ['Multiply', 'Screen', 'Overlay', 'Darken', 'Lighten', 'ColorDodge', 'ColorBurn', 'HardLight',
             'SoftLight', 'Difference', 'Exclusion']
cells = b''
for i, mode in enumerate(SEPARABLE):
    x, y = 5 + (i % 4) * 48, 140 - (i // 4) * 62
    cells += (b'q 0.9 0.5 0.1 rg %d %d 22 56 re f 0.2 0.4 0.8 rg %d %d 22 56 re f '
              b'0.1 0.1 0.1 rg %d %d 44 14 re f 0.95 0.95 0.9 rg %d %d 44 14 re f '
              b'/%s gs 0.6 0.2 0.7 rg %d %d 30 20 re f 0.1 0.9 0.4 rg %d %d 30 20 re f Q '
              % (x, y, x + 22, y, x, y, x, y + 42, mode.encode(), x + 7, y + 30, x + 7, y + 4))
gs = b' '.join(b'/%s << /BM /%s >>' % (m.encode(), m.encode()) for m in SEPARABLE)
scene('blend_separable', cells, resources=b'/ExtGState << ' + gs + b' >>')

# Transparency groups: an isolated group of two overlapping half-opaque
# shapes drawn at half opacity, and a non-isolated group that starts from
# the page below it, with a half-opaque shape and a Multiply shape over the
# page.
group_shapes = b'/Half gs 1 0 0 rg 10 10 60 60 re f 0 0 1 rg 40 40 60 60 re f'
scene('group_isolated', BACKDROP + b'/Half gs q 1 0 0 1 10 20 cm /G Do Q q 1 0 0 1 90 60 cm /G Do Q',
      [('G', b'<< /Type /XObject /Subtype /Form /BBox [0 0 110 110] /Group << /S /Transparency /CS /DeviceRGB '
             b'/I true >> /Resources << /ExtGState << /Half << /ca 0.5 >> >> >> >>', group_shapes)],
      resources=b'/ExtGState << /Half << /ca 0.6 >> >>')
scene('group_nonisolated', BACKDROP + b'q 1 0 0 1 20 20 cm /G Do Q',
      [('G', b'<< /Type /XObject /Subtype /Form /BBox [0 0 160 160] /Group << /S /Transparency /CS /DeviceRGB >> '
             b'/Resources << /ExtGState << /H << /ca 0.5 >> /N << /ca 1 >> /M << /BM /Multiply >> >> >> >>',
        b'0.2 0.8 0.2 rg 0 0 80 160 re f /H gs 0.9 0.3 0.9 rg 40 100 120 50 re f '
        b'/N gs /M gs 0.9 0.3 0.9 rg 20 20 50 60 re f 0.6 0.6 0.9 rg 100 10 50 80 re f')])
# The same content drawn without the group: a non-isolated group must look
# the same.
scene('group_nonisolated_flat', BACKDROP + b'q 1 0 0 1 20 20 cm 0.2 0.8 0.2 rg 0 0 80 160 re f /H gs 0.9 0.3 0.9 rg '
      b'40 100 120 50 re f /N gs /M gs 0.9 0.3 0.9 rg 20 20 50 60 re f 0.6 0.6 0.9 rg 100 10 50 80 re f Q',
      resources=b'/ExtGState << /H << /ca 0.5 >> /N << /ca 1 >> /M << /BM /Multiply >> >>')

# Soft masks from the graphics state: a luminosity mask of grey bands over
# a backdrop colour, and an alpha mask of half-opaque shapes.
lum_bands = b' '.join(b'%.2f g %d 0 20 200 re f' % (i / 9, i * 20) for i in range(10))
scene('smask_luminosity', BACKDROP + b'/L gs 0.8 0.1 0.5 rg 10 30 180 140 re f',
      extra=[(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency '
              b'/CS /DeviceGray >> >>', lum_bands)],
      resources=b'/ExtGState << /L << /SMask << /S /Luminosity /G 5 0 R /BC [0.3] >> >> >>')
scene('smask_alpha', BACKDROP + b'/A gs 0.1 0.1 0.6 rg 10 30 180 140 re f',
      extra=[(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> '
              b'/Resources << /ExtGState << /H << /ca 0.5 >> >> >> >>',
              b'0 g 20 20 100 100 re f /H gs 80 80 100 100 re f')],
      resources=b'/ExtGState << /A << /SMask << /S /Alpha /G 5 0 R >> >> >>')

# Fax and JPEG 2000 data from the codec fixtures: the G4 page (2650 x 36,
# 0 = black) and two JPEG 2000 images that name no colour space of their
# own, so the decoder's colour kind decides it. The reference page draws
# the same samples uncompressed (the page bits, the reference decoder's
# output of the JPEG 2000 files) at the same places.
def ppm_pixels(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P6' and fields[3] == b'255'
    return data[pos + 1:]


fax = open('../codecs/fax-page.g4', 'rb').read()
fax_bits = open('../codecs/fax-page.bits', 'rb').read()
j2k = open('../jpx/rgb-97.j2k', 'rb').read()
jp2 = open('../jpx/palette.jp2', 'rb').read()
CODECS = (b'q 2650 0 0 36 5 160 cm /F Do Q q 2650 0 0 36 -600 120 cm /F Do Q q 190 0 0 20 5 95 cm /F Do Q '
          b'q 66 0 0 54 10 20 cm /A Do Q q 99 0 0 81 90 10 cm /B Do Q')
# JBIG2 (with global segments) at the bottom right: the decoded bits of the
# reference decoder's page are 1 for black, DeviceGray's 0.
def pbm_bits(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P4'
    return int(fields[1]), int(fields[2]), bytes(255 - b for b in data[pos + 1:])


jb2 = open('../jbig2/text-arith-t2-globals.jb2', 'rb').read()
jb2_glob = open('../jbig2/text-arith-t2-globals.glob.jb2', 'rb').read()
jb2_w, jb2_h, jb2_bits = pbm_bits('../jbig2/text-arith-t2-globals.pbm')
CODECS += b' q %d 0 0 %d 110 100 cm /J Do Q' % (jb2_w, jb2_h)
scene('codecs', CODECS,
      [('F', b'<< /Type /XObject /Subtype /Image /Width 2650 /Height 36 /BitsPerComponent 1 /ColorSpace /DeviceGray '
             b'/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2650 /Rows 36 >> >>', fax),
       ('A', b'<< /Type /XObject /Subtype /Image /Width 33 /Height 27 /Filter /JPXDecode >>', j2k),
       ('B', b'<< /Type /XObject /Subtype /Image /Width 33 /Height 27 /Filter /JPXDecode >>', jp2),
       ('J', b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray '
             b'/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >> >>' % (jb2_w, jb2_h), jb2)],
      [(b'<< >>', jb2_glob)])
scene('codecs_raw', CODECS,
      [('F', *img(2650, 36, 1, b'/DeviceGray', fax_bits)),
       ('A', *img(33, 27, 8, b'/DeviceRGB', ppm_pixels('../jpx/rgb-97-expected.ppm'))),
       ('B', *img(33, 27, 8, b'/DeviceRGB', ppm_pixels('../jpx/palette-expected.ppm'))),
       ('J', *img(jb2_w, jb2_h, 1, b'/DeviceGray', jb2_bits))])

# Images drawn at their pixel size on whole points (72 dpi: whole pixels),
# upright, flipped and turned a quarter: every sample lands on its own pixel.
exact = bytes(v for y in range(16) for x in range(24) for v in ((x * 37 + y * 11) & 0xff, (y * 29) & 0xff, (x * y * 7) & 0xff))
scene('pixel_exact', b'q 24 0 0 16 10 170 cm /Im Do Q q 24 0 0 -16 60 190 cm /Im Do Q '
      b'q 0 24 -16 0 130 160 cm /Im Do Q q 0 -24 16 0 150 190 cm /Im Do Q',
      [('Im', *img(24, 16, 8, b'/DeviceRGB', exact))])

if __name__ == '__main__':
    for name, (content, xobjects, extra, resources) in scenes.items():
        write_pdf(name + '.pdf', content, xobjects, extra, resources)
        if name.startswith(('cmyk8', 'group_nonisolated_flat', 'codecs')):
            continue
        for dpi in (72, 150):
            subprocess.check_call(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-o',
                                   '%s-%d.png' % (name, dpi), name + '.pdf'])
