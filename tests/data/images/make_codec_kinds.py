#!/usr/bin/python3
# Image kinds that reach PostScript through their own decoders, one page a
# codec: JBIG2 (with and without global segments, Decode [1 0], as image
# masks), JPEG 2000 (RGB, palette, grey), CCITT fax (Group 4, BlackIs1,
# Decode [1 0], image masks) and DCT (grey, RGB, ColorTransform 0 over YCbCr
# data, Decode [1 0]). Images are drawn at their pixel size or larger, so a
# renderer's downsampling plays no part. No reference images: the tests
# compare the printed pages with the raster device.
# Run with /usr/bin/python3 in this folder.
import io

from PIL import Image

from make_images import pbm_bits, write_pdf

STRIPES = b'0.2 0.6 0.9 rg 0 70 200 65 re f 0.95 0.8 0.1 rg 0 0 200 70 re f '


def xobj(w, h, rest):
    return b'<< /Type /XObject /Subtype /Image /Width %d /Height %d %s >>' % (w, h, rest)


# JBIG2: a text region over global symbols, and a generic region.
jb2 = open('../jbig2/text-arith-t2-globals.jb2', 'rb').read()
glob = open('../jbig2/text-arith-t2-globals.glob.jb2', 'rb').read()
gen = open('../jbig2/generic-t0.jb2', 'rb').read()
jw, jh, _ = pbm_bits('../jbig2/text-arith-t2-globals.pbm')
gw, gh, _ = pbm_bits('../jbig2/generic-t0.pbm')
parms = b'/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 10 0 R >>'
write_pdf('codec_jbig2.pdf',
          STRIPES + b'q 100 0 0 60 0 140 cm /J Do Q q 100 0 0 60 100 140 cm /D Do Q 0.8 0.1 0.1 rg '
          b'q 100 0 0 60 0 75 cm /M Do Q q 100 0 0 60 100 75 cm /N Do Q q 90 0 0 50 5 10 cm /G Do Q '
          b'q 90 0 0 -50 105 60 cm /G Do Q',
          [('J', xobj(jw, jh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray ' + parms), jb2),
           ('D', xobj(jw, jh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0] ' + parms), jb2),
           ('M', xobj(jw, jh, b'/ImageMask true ' + parms), jb2),
           ('N', xobj(jw, jh, b'/ImageMask true /Decode [1 0] ' + parms), jb2),
           ('G', xobj(gw, gh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode'), gen)],
          [(b'<< >>', glob)])

# JPEG 2000: the colour space comes from the code stream or its box.
j2k = open('../jpx/rgb-97.j2k', 'rb').read()
jp2 = open('../jpx/palette.jp2', 'rb').read()
grey = open('../jpx/grey-97.j2k', 'rb').read()
rct = open('../jpx/rgb-rct.jp2', 'rb').read()
write_pdf('codec_jpx.pdf',
          b'q 99 0 0 81 0 110 cm /A Do Q q 99 0 0 81 100 110 cm /B Do Q q 99 0 0 81 0 20 cm /C Do Q '
          b'q 99 0 0 81 100 20 cm /D Do Q',
          [('A', xobj(33, 27, b'/Filter /JPXDecode'), j2k),
           ('B', xobj(33, 27, b'/Filter /JPXDecode'), jp2),
           ('C', xobj(33, 27, b'/Filter /JPXDecode'), grey),
           ('D', xobj(33, 27, b'/Filter /JPXDecode'), rct)])

# CCITT Group 4 from the generic region's bits (PIL writes min-is-white:
# its 1 bits are black, as a fax's).
fw, fh, bits = pbm_bits('../jbig2/generic-t0.pbm')
page = Image.frombytes('1', (fw, fh), bits)
tif = io.BytesIO()
page.save(tif, format='TIFF', compression='group4')
tif.seek(0)
t = Image.open(tif)
offsets, counts = t.tag_v2[273], t.tag_v2[279]
assert len(offsets) == 1
g4 = tif.getvalue()[offsets[0]:offsets[0] + counts[0]]


def fax(extra):
    return b'/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d /Rows %d %s>>' % (fw, fh, extra)


write_pdf('codec_fax.pdf',
          STRIPES + b'q 90 0 0 50 5 140 cm /F Do Q q 90 0 0 50 105 140 cm /B Do Q q 90 0 0 50 5 77 cm /D Do Q '
          b'0.8 0.1 0.1 rg q 90 0 0 50 105 77 cm /M Do Q q 0 90 -50 0 60 0 cm /M Do Q '
          b'q 90 0 0 -50 105 60 cm /F Do Q',
          [('F', xobj(fw, fh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray ' + fax(b'')), g4),
           ('B', xobj(fw, fh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray ' + fax(b'/BlackIs1 true ')), g4),
           ('D', xobj(fw, fh, b'/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0] ' + fax(b'')), g4),
           ('M', xobj(fw, fh, b'/ImageMask true ' + fax(b'')), g4)])

# DCT, passed through at levels 2 and 3.
gjpg = open('../codecs/photo-grey.jpg', 'rb').read()
rjpg = open('../codecs/photo-rgb.jpg', 'rb').read()
yjpg = open('../codecs/photo-baseline-420.jpg', 'rb').read()
write_pdf('codec_dct.pdf',
          b'q 94 0 0 63 0 120 cm /G Do Q q 94 0 0 63 100 120 cm /R Do Q q 94 0 0 63 0 30 cm /T Do Q '
          b'q 94 0 0 63 100 30 cm /N Do Q',
          [('G', xobj(67, 45, b'/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode'), gjpg),
           ('R', xobj(67, 45, b'/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode'), rjpg),
           ('T', xobj(67, 45, b'/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode '
                      b'/DecodeParms << /ColorTransform 0 >>'), yjpg),
           ('N', xobj(67, 45, b'/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] /Filter /DCTDecode'),
            gjpg)])
