#!/usr/bin/python3
# Image-heavy and transparency pages for the render benchmark (A4 pages,
# drawn at 150 dpi beside mutool): images.pdf holds JPEG photos, Flate RGB
# and grey images, a 1-bit scan, an indexed image, a stencil mask and a
# soft-masked image, scaled up and down; transparency.pdf holds
# transparency groups, soft masks and blend modes over whole pages.
# Run with /usr/bin/python3 in this folder.
import io
import math
import zlib

from PIL import Image

from make_images import numbered_document, stream


def write_doc(path, xobjects, pages, resources=b''):
    """xobjects: [(name, dict, data)] shared by every page, numbered from 3 in
    order (a dict may refer to a later one by number); pages: contents."""
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', None]
    names = []
    for name, d, data in xobjects:
        objs.append(stream(d, data) if data is not None else d)
        names.append(b'/%s %d 0 R' % (name.encode(), len(objs)))
    res = b'<< /XObject << ' + b' '.join(names) + b' >> ' + resources + b' >>'
    kids = []
    for content in pages:
        objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources ' + res +
                    b' /Contents %d 0 R >>' % (len(objs) + 2))
        kids.append(b'%d 0 R' % len(objs))
        objs.append(stream(b'<< >>', content))
    objs[1] = b'<< /Type /Pages /Kids [' + b' '.join(kids) + b'] /Count %d >>' % len(kids)
    open(path, 'wb').write(numbered_document(objs, version='1.5', binary=True))


def photo(w, h, seed):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            v = math.sin(x / (37.0 + seed) + y / 53.0) * 60 + math.cos((x * y) / (9000.0 + seed * 500)) * 40
            px[x, y] = (int(128 + v) & 255, int(120 + x * 100 / w + v / 2) & 255, int(90 + y * 120 / h) & 255)
    return im


def jpeg(im, quality=80):
    buf = io.BytesIO()
    im.save(buf, 'JPEG', quality=quality)
    return buf.getvalue()


def image_dict(w, h, cs, bpc=8, extra=b''):
    return (b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d %s>>'
            % (w, h, cs, bpc, extra))


def image_doc():
    big = photo(900, 640, 0)
    # Flat colour areas, as in charts and screenshots, keep the Flate data small.
    small = big.resize((300, 200)).quantize(8).convert('RGB')
    grey = big.convert('L').resize((600, 400))
    scan = bytes(((x // 8 + y // 8) % 3 == 0) * 255 for y in range(800) for x in range(600))
    bits = Image.frombytes('L', (600, 800), scan).convert('1').tobytes()
    idx = bytes((x // 40 + y // 40) % 16 for y in range(300) for x in range(400))
    pal = bytes(c for i in range(16) for c in ((i * 16) & 255, (255 - i * 12) & 255, (i * 40) & 255))
    smask = bytes(int(255 * (0.5 + 0.5 * math.sin(x / 30.0) * math.cos(y / 25.0))) // 32 * 32 for y in range(200)
                  for x in range(300))
    xo = [
        ('Photo', image_dict(900, 640, b'/DeviceRGB', extra=b'/Filter /DCTDecode '), jpeg(big)),
        ('Grey', image_dict(600, 400, b'/DeviceGray', extra=b'/Filter /DCTDecode '), jpeg(grey)),
        ('Flate', image_dict(300, 200, b'/DeviceRGB', extra=b'/Filter /FlateDecode '), zlib.compress(small.tobytes())),
        ('Scan', image_dict(600, 800, b'/DeviceGray', 1, b'/Filter /FlateDecode /Decode [1 0] '), zlib.compress(bits)),
        ('Pal', image_dict(400, 300, b'[/Indexed /DeviceRGB 15 <%s>]' % pal.hex().encode(), 8,
                           b'/Filter /FlateDecode '), zlib.compress(idx)),
        ('Soft', image_dict(300, 200, b'/DeviceRGB', extra=b'/Filter /FlateDecode /SMask 9 0 R '),
         zlib.compress(small.tobytes())),
        ('SoftMask', image_dict(300, 200, b'/DeviceGray', extra=b'/Filter /FlateDecode '), zlib.compress(smask)),
        ('Stencil', b'<< /Type /XObject /Subtype /Image /Width 600 /Height 800 /ImageMask true '
                    b'/Filter /FlateDecode >>', zlib.compress(bits)),
    ]
    pages = []
    for p in range(3):
        d = p * 15
        pages.append(b'q %d 0 0 %d 20 427 cm /Photo Do Q q 270 0 0 180 20 230 cm /Grey Do Q '
                     b'q 270 0 0 180 305 230 cm /Flate Do Q q 180 0 0 210 20 10 cm /Scan Do Q '
                     b'q 170 0 0 128 210 80 cm /Pal Do Q q 0.8 0.1 0.1 rg 150 0 0 200 390 15 cm /Stencil Do Q '
                     b'q 200 0 0 133 380 20 cm /Soft Do Q' % (555 - d, 395 - d))
    return xo, pages


def transparency_doc():
    modes = [b'Multiply', b'Screen', b'Overlay', b'Darken', b'Lighten', b'ColorDodge', b'ColorBurn', b'HardLight',
             b'SoftLight', b'Difference', b'Exclusion', b'Hue', b'Saturation', b'Color', b'Luminosity']
    gs = b' '.join(b'/B%d << /BM /%s /ca 0.8 >>' % (i, m) for i, m in enumerate(modes))
    gs += b' /H << /ca 0.5 /CA 0.5 >> /N << /BM /Normal /ca 1 >> /L << /SMask << /S /Luminosity /G 5 0 R >> >>'
    group = (b'/H gs 0 0 1 rg 50 50 400 300 re f 1 0 0 rg 150 150 400 300 re f '
             b'0 0.6 0 RG 12 w 60 60 m 500 400 l S')
    lum = b' '.join(b'%.2f g %d 0 30 842 re f' % (i / 19.0, i * 30) for i in range(20))
    xo = [
        ('Iso', b'<< /Type /XObject /Subtype /Form /BBox [0 0 595 500] /Group << /S /Transparency /I true '
                b'/CS /DeviceRGB >> /Resources << /ExtGState << /H << /ca 0.5 >> >> >> >>', group),
        ('NonIso', b'<< /Type /XObject /Subtype /Form /BBox [0 0 595 500] /Group << /S /Transparency '
                   b'/CS /DeviceRGB >> /Resources << /ExtGState << /H << /ca 0.5 >> >> >> >>', group),
        ('Lum', b'<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency '
                b'/CS /DeviceGray >> >>', lum),
    ]
    pages = []
    for p in range(2):
        backdrop = b' '.join(b'%.2f %.2f %.2f rg 0 %d 595 42 re f' % ((i * 0.05) % 1, 0.5, 1 - i * 0.04, i * 42)
                             for i in range(21))
        cells = b''
        for i in range(15):
            x, y = 30 + (i % 5) * 110, 60 + (i // 5) * 250
            cells += (b'/B%d gs 0.9 0.3 0.2 rg %d %d 90 200 re f 0.2 0.8 0.6 rg %d %d 70 160 re f /N gs '
                      % (i, x, y, x + 20, y + 30))
        pages.append(backdrop + b' ' + cells + b' q /H gs 1 0 0 1 0 %d cm /%s Do Q q /L gs 0.1 0.2 0.7 rg '
                     b'0 0 595 300 re f Q' % (300 + p * 40, b'Iso' if p == 0 else b'NonIso'))
    return xo, pages, b'/ExtGState << ' + gs + b' >>'


if __name__ == '__main__':
    xo, pages = image_doc()
    write_doc('bench-images.pdf', xo, pages)
    xo, pages, res = transparency_doc()
    write_doc('bench-transparency.pdf', xo, pages, res)
