#!/usr/bin/python3
# Shading scenes for the shading tests: axial and radial shadings with and
# without extends, shading patterns with a Background and a matrix,
# function-based shadings and Gouraud triangle meshes, each on a 200 x 200
# page. The reference images NAME-DPI.png come from mutool (black box):
#   mutool draw -q -r DPI -c rgb -o NAME-DPI.png NAME.pdf
# Run with /usr/bin/python3 in this folder.
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document, stream_body as stream  # noqa: E402


def write_pdf(path, content, resources, extra=()):
    """extra: objects numbered from 5 on, (dict bytes, data bytes or None)."""
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources ' + resources +
            b' /Contents 4 0 R >>', stream(b'<< >>', content)]
    for d, data in extra:
        objs.append(stream(d, data) if data is not None else d)
    open(path, 'wb').write(numbered_document(objs, version='1.5', binary=True))


RB = b'<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>'
GY = b'<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.9 0.2] /C1 [0.1 0.5 0.3] /N 1.5 >>'
# Two pieces: red to green, then green to blue.
STITCH = (b'<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ['
          b'<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> '
          b'<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >> ] >>')


def sh_scene(name, shading, content=b'/S sh', extra=()):
    write_pdf(name + '.pdf', content, b'<< /Shading << /S ' + shading + b' >> >>', extra)


def pattern_scene(name, pattern, content, extra=()):
    write_pdf(name + '.pdf', content, b'<< /Pattern << /P ' + pattern + b' >> '
              b'/ColorSpace << /Cs [/Pattern /DeviceRGB] >> >>', extra)


def mesh(fmt, vals):
    return struct.pack('>' + fmt, *vals)


SCENES = []


def scene(f):
    SCENES.append(f.__name__)
    return f


@scene
def axial():
    sh_scene('axial', b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [30 0 170 0] /Function ' + RB + b' >>')


@scene
def axial_extend():
    sh_scene('axial_extend', b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 40 140 160] /Domain [0.2 0.8] '
             b'/Extend [true true] /Function ' + STITCH + b' >>',
             b'q 20 20 160 160 re W n /S sh Q')


@scene
def axial_gray_rotated():
    sh_scene('axial_gray_rotated', b'<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Extend [false true] '
             b'/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >>',
             b'q 0.7 0.7 -0.7 0.7 100 30 cm /S sh Q')


@scene
def radial_enclosed():
    sh_scene('radial_enclosed', b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 100 100 80] '
             b'/Extend [true true] /Function ' + GY + b' >>')


@scene
def radial_focus():
    sh_scene('radial_focus', b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 120 0 100 100 70] '
             b'/Extend [false true] /Function ' + STITCH + b' >>')


@scene
def radial_cone():
    sh_scene('radial_cone', b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 15 140 100 40] '
             b'/Function ' + RB + b' >>')


@scene
def radial_cone_extend():
    sh_scene('radial_cone_extend', b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 15 140 100 40] '
             b'/Extend [true true] /Function ' + RB + b' >>')


@scene
def pattern_background():
    # A shading pattern with a Background filling a path; the pattern
    # matrix scales and moves the shading. (No BBox: ours clips to it in the
    # user space of the fill, the reference renderer in pattern space.)
    pattern_scene('pattern_background',
                  b'<< /PatternType 2 /Matrix [2 0 0 1 20 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB '
                  b'/Coords [10 0 60 0] /Background [0.2 0.8 0.2] /Function ' + RB + b' >> >>',
                  b'/Pattern cs /P scn 20 20 m 180 40 l 160 180 l 30 150 l f')


@scene
def pattern_stroke_radial():
    pattern_scene('pattern_stroke_radial',
                  b'<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB '
                  b'/Coords [100 100 0 100 100 90] /Function ' + RB + b' >> >>',
                  b'/Pattern CS /P SCN 16 w 30 30 140 140 re S')


@scene
def function_shading():
    # r = x, g = y, b = x * y over the unit square, mapped onto the page.
    sh_scene('function_shading', b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] '
             b'/Matrix [160 0 0 160 20 20] /Function 5 0 R >>',
             extra=[(b'<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>',
                     b'{ 2 copy mul }')])


def free_mesh_scene(name, space, verts):
    """Free-form triangles: 16-bit coordinates over the page, 8-bit flags
    and colour components."""
    n = len(verts[0][3])
    data = b''.join(mesh('BHH' + 'B' * n, (f, x * 65535 // 200, y * 65535 // 200) + c) for f, x, y, c in verts)
    sh_scene(name, b'5 0 R', extra=[(
        b'<< /ShadingType 4 /ColorSpace ' + space + b' /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 '
        b'/Decode [0 200 0 200' + b' 0 1' * n + b'] >>', data)])


@scene
def gouraud_free():
    free_mesh_scene('gouraud_free', b'/DeviceRGB', [
        (0, 20, 20, (255, 0, 0)), (0, 180, 30, (0, 255, 0)), (0, 90, 180, (0, 0, 255)),
        (1, 190, 190, (255, 255, 0)),  # shares the last two
        (0, 10, 100, (0, 255, 255)), (0, 60, 190, (255, 0, 255)), (0, 30, 60, (40, 40, 40))])


@scene
def gouraud_lattice():
    # A 3 x 3 lattice, colours through a function of one parameter.
    data = b''
    for j in range(3):
        for i in range(3):
            t = ((i + j) * 255) // 4
            data += mesh('BBB', (20 + 80 * i + (10 if j == 1 else 0), 20 + 80 * j, t))
    sh_scene('gouraud_lattice', b'5 0 R', extra=[(
        b'<< /ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 '
        b'/Decode [0 255 0 255 0 1] /Function ' + STITCH + b' >>', data)])


@scene
def gouraud_cmyk():
    # In DeviceCMYK without a function: the corners' colours are not linear
    # in red, green, blue between them.
    free_mesh_scene('gouraud_cmyk', b'/DeviceCMYK', [
        (0, 15, 15, (255, 0, 0, 0)), (0, 185, 25, (0, 255, 40, 0)), (0, 100, 185, (0, 0, 255, 60)),
        (1, 190, 180, (200, 200, 0, 30)),
        (0, 10, 120, (0, 0, 0, 255)), (0, 70, 195, (255, 255, 255, 0)), (0, 40, 50, (30, 160, 90, 10))])


@scene
def gouraud_separation():
    # A lattice in a Separation space (one tint, no shading function) whose
    # tint turns into CMYK along a curve, and a free-form mesh whose
    # parameter goes through a function into DeviceCMYK.
    data = b''
    for j in range(3):
        for i in range(3):
            data += mesh('BBB', (20 + 40 * i, 20 + 80 * j, ((i * 2 + j) * 255) // 6))
    free = b''
    for f, x, y, t in [(0, 110, 20, 0), (0, 190, 60, 255), (0, 120, 180, 128), (1, 185, 185, 40)]:
        free += mesh('BBBB', (f, x, y, t))
    write_pdf('gouraud_separation.pdf', b'/S sh /T sh',
              b'<< /Shading << /S 5 0 R /T 6 0 R >> >>', extra=[
                  (b'<< /ShadingType 5 /ColorSpace [/Separation /Spot /DeviceCMYK '
                   b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.9 0.6 0.05] /N 2.2 >>] '
                   b'/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 /Decode [0 255 0 255 0 1] >>',
                   data),
                  (b'<< /ShadingType 4 /ColorSpace /DeviceCMYK /BitsPerCoordinate 8 /BitsPerComponent 8 '
                   b'/BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Function '
                   b'<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0 0.2 0] /C1 [0 0.3 1 0.2] /N 1 >> >>', free)])


def tiling(d, content):
    return (b'<< /PatternType 1 /PaintType %s >>' % d, content)


@scene
def tiling_colored():
    # Coloured cells on a rotated, scaled pattern matrix; XStep -25 steps by 25.
    d, c = tiling(b'1 /TilingType 1 /BBox [0 0 20 20] /XStep -25 /YStep 22 /Matrix [0.9 0.4 -0.4 0.9 7 3] '
                  b'/Resources << >>', b'1 0 0 rg 2 2 10 10 re f 0 0 1 RG 2 w 4 18 m 18 4 l S')
    pattern_scene('tiling_colored', b'5 0 R', b'/Pattern cs /P scn 10 10 180 180 re f', extra=[(d, c)])


@scene
def tiling_uncolored():
    # Uncoloured cells painted in the colour given with the pattern, as a
    # fill and as a wide stroke.
    d, c = tiling(b'2 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /Resources << >>',
                  b'0 0 m 12 12 l 12 0 l f 1 1 5 5 re f')
    pattern_scene('tiling_uncolored', b'5 0 R',
                  b'/Cs cs 0 0.5 0.2 /P scn 20 20 160 70 re f /Cs CS 0.8 0.1 0.1 /P SCN 14 w 30 140 m 170 160 l S',
                  extra=[(d, c)])


@scene
def tiling_image_group():
    # Coloured cells that draw an image XObject (4 x 3 RGB samples) and a
    # transparency group at half opacity over a stripe, on a rotated
    # pattern matrix; the page behind shows through the group.
    img = bytes(v for y in range(3) for x in range(4) for v in (x * 80, y * 120, 200 - x * 40))
    d, c = tiling(b'1 /TilingType 1 /BBox [0 0 30 30] /XStep 32 /YStep 32 /Matrix [1.8 0.6 -0.6 1.8 4 6] '
                  b'/Resources << /XObject << /Im 6 0 R /G 7 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>',
                  b'0 0 1 rg 0 12 30 6 re f q 24 0 0 18 2 2 cm /Im Do Q /H gs /G Do')
    pattern_scene('tiling_image_group', b'5 0 R',
                  b'0.95 0.8 0.1 rg 0 0 200 100 re f /Pattern cs /P scn 10 10 180 180 re f',
                  extra=[(d, c),
                         (b'<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 '
                          b'/ColorSpace /DeviceRGB >>', img),
                         (b'<< /Type /XObject /Subtype /Form /BBox [0 0 30 30] '
                          b'/Group << /S /Transparency /I true >> >>',
                          b'1 0 0 rg 6 6 14 14 re f 0 0.6 0 rg 12 12 14 14 re f')])


if __name__ == '__main__':
    for name in SCENES:
        globals()[name]()
        for dpi in (72, 150):
            subprocess.run(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-o',
                            '%s-%d.png' % (name, dpi), name + '.pdf'], check=True)
