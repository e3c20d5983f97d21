#!/usr/bin/python3
# One page per shading type for the shading benchmark
# (bench/front/shadings-vs-mutool.sh), each shading filling a 300 x 300
# page: function-based, axial, radial, free-form and lattice triangles,
# Coons and tensor patches, and a large mesh (a 64 x 64 lattice of Coons
# patches with varied colours) and a mesh of 50,000 free-form triangles.
# Run with /usr/bin/python3 in this folder.
import math
import struct
import zlib

from make_shading import write_pdf, RB, STITCH

SIZE = 300


def page(name, shading, extra=()):
    # write_pdf draws 200 x 200 pages: scale the content to fill 300 x 300
    # would change the page size too, so the media box is patched instead.
    write_pdf('bench-' + name + '.pdf', b'1.5 0 0 1.5 0 0 cm /S sh',
              b'<< /Shading << /S ' + shading + b' >> >>', extra)
    data = open('bench-' + name + '.pdf', 'rb').read()
    assert data.count(b'/MediaBox [0 0 200 200]') == 1
    # Same length, so the cross-reference offsets stay right.
    data = data.replace(b'/MediaBox [0 0 200 200]', b'/MediaBox [0 0 300 300]')
    open('bench-' + name + '.pdf', 'wb').write(data)


def coons_grid(n, tensor=False):
    """n x n patches over 0..200, sharing nothing (flag 0), wavy edges."""
    out = b''
    step = 200 / n

    def pt(x, y):
        return struct.pack('>HH', int(x * 65535 / 200), int(y * 65535 / 200))

    def colour(i, j):
        return struct.pack('>BBB', (i * 255) // max(1, n), (j * 255) // max(1, n), ((i + j) * 97) % 256)

    for j in range(n):
        for i in range(n):
            x0, y0 = i * step, j * step
            x1, y1 = x0 + step, y0 + step
            w = step * 0.2
            # Boundary from p00 up the left side, along the top, down the
            # right side and back along the bottom.
            pts = [(x0, y0), (x0 + w, y0 + step / 3), (x0 - w, y0 + 2 * step / 3), (x0, y1),
                   (x0 + step / 3, y1 + w), (x0 + 2 * step / 3, y1 - w), (x1, y1),
                   (x1 + w, y0 + 2 * step / 3), (x1 - w, y0 + step / 3), (x1, y0),
                   (x0 + 2 * step / 3, y0 - w), (x0 + step / 3, y0 + w)]
            if tensor:
                pts += [(x0 + step / 3, y0 + step / 3), (x0 + step / 3, y0 + 2 * step / 3),
                        (x0 + 2 * step / 3, y0 + 2 * step / 3), (x0 + 2 * step / 3, y0 + step / 3)]
            out += b'\x00' + b''.join(pt(min(200, max(0, x)), min(200, max(0, y))) for x, y in pts)
            out += colour(i, j) + colour(i, j + 1) + colour(i + 1, j + 1) + colour(i + 1, j)
    return out


def lattice(n):
    out = b''
    for j in range(n + 1):
        for i in range(n + 1):
            x, y = i * 200 / n, j * 200 / n
            out += struct.pack('>HHB', int(x * 65535 / 200), int(y * 65535 / 200), ((i * 7 + j * 13) * 255 // (20 * n)) % 256)
    return out


def free_triangles(n):
    out = b''
    for k in range(n):
        a = 2 * math.pi * k / n
        b = 2 * math.pi * (k + 1) / n
        for f, (x, y), c in ((0, (100, 100), (255, 255, 255)),
                             (0, (100 + 99 * math.cos(a), 100 + 99 * math.sin(a)), (255, k * 255 // n, 0)),
                             (0, (100 + 99 * math.cos(b), 100 + 99 * math.sin(b)), (0, 0, 255))):
            out += struct.pack('>BHHBBB', f, int(x * 65535 / 200), int(y * 65535 / 200), *c)
    return out


def triangle_grid(cols, rows):
    """cols x rows cells over 0..200, two triangles each, colours varying across."""
    def vertex(i, j):
        x, y = i * 200 / cols, j * 200 / rows
        c = (i * 255 // cols, j * 255 // rows, (i + j) * 97 % 256)
        return struct.pack('>BHHBBB', 0, int(x * 65535 / 200), int(y * 65535 / 200), *c)
    out = b''
    for j in range(rows):
        for i in range(cols):
            out += vertex(i, j) + vertex(i + 1, j) + vertex(i + 1, j + 1)
            out += vertex(i, j) + vertex(i + 1, j + 1) + vertex(i, j + 1)
    return out


MESH = b'/BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]'

if __name__ == '__main__':
    page('function', b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] '
         b'/Function 5 0 R >>',
         [(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>',
           b'{ 2 copy mul 3 1 roll exch 0.5 mul }')])
    page('axial', b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 20 190 170] /Extend [true true] '
         b'/Function ' + STITCH + b' >>')
    page('radial', b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 120 5 100 100 95] /Extend [true true] '
         b'/Function ' + RB + b' >>')
    page('triangles', b'5 0 R', [(b'<< /ShadingType 4 /ColorSpace /DeviceRGB ' + MESH + b' >>',
                                  free_triangles(32))])
    page('lattice', b'5 0 R', [(b'<< /ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 '
                                b'/BitsPerComponent 8 /VerticesPerRow 17 /Decode [0 200 0 200 0 1] /Function ' +
                                STITCH + b' >>', lattice(16))])
    page('coons', b'5 0 R', [(b'<< /ShadingType 6 /ColorSpace /DeviceRGB ' + MESH + b' >>', coons_grid(4))])
    page('tensor', b'5 0 R', [(b'<< /ShadingType 7 /ColorSpace /DeviceRGB ' + MESH + b' >>',
                               coons_grid(4, tensor=True))])
    page('large-mesh', b'5 0 R', [(b'<< /ShadingType 6 /ColorSpace /DeviceRGB /Filter /FlateDecode ' + MESH + b' >>',
                                   zlib.compress(coons_grid(64), 9))])
    page('triangles-50k', b'5 0 R', [(b'<< /ShadingType 4 /ColorSpace /DeviceRGB /Filter /FlateDecode ' + MESH +
                                      b' >>', zlib.compress(triangle_grid(125, 200), 9))])
