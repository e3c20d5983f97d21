#!/usr/bin/python3
# Small documents for the front-door tests: boxes, rotations, information,
# labels and an outline (info.pdf), the same encrypted with user password
# "user" and owner password "owner" (encrypted.pdf), and a vector-heavy
# document for the benchmark and the sample command (sample.pdf), and blank
# A4 pages for the fixed cost of a page (blank-a4.pdf).
# qpdf writes the cross-reference tables. Run with /usr/bin/python3.
import math
import os
import subprocess
import sys

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document, simple_document  # noqa: E402


def write_raw(path, objects):
    open(path, 'wb').write(numbered_document(objects, trailer='/Root 1 0 R /Info 2 0 R', version='1.6'))


def info_doc():
    title = b'\xfe\xff\x00A\x00\xe9'
    content = b'0 0 1 rg 100 100 200 300 re f'
    objs = [
        b'<< /Type /Catalog /Pages 3 0 R /Outlines 8 0 R /PageLabels << /Nums [0 << /S /r >> 1 << /P (A-) /S /D /St 7 >>] >> >>',
        b'<< /Title <' + title.hex().encode() + b'> /CreationDate (D:20240115103000+01\'00\') /Author (Ann) /ModDate (20230102030405Z) >>',
        b'<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>',
        b'<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 7 0 R >>',
        b'<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 200] /CropBox [50 20 250 180] >>',
        b'<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Rotate -90 >>',
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
        b'<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 3 >>',
        b'<< /Title (One) /Parent 8 0 R /Next 10 0 R /First 11 0 R /Last 11 0 R /Count 1 /Dest [4 0 R /Fit] >>',
        b'<< /Title (Two) /Parent 8 0 R /Prev 9 0 R /Dest [5 0 R /Fit] >>',
        b'<< /Title (One.a) /Parent 9 0 R /Dest [6 0 R /Fit] >>',
    ]
    write_raw('info.raw.pdf', objs)
    subprocess.check_call(['qpdf', 'info.raw.pdf', 'info.pdf'])
    subprocess.check_call(['qpdf', '--encrypt', 'user', 'owner', '128', '--use-aes=y', '--', 'info.pdf',
                           'encrypted.pdf'])
    import os
    os.remove('info.raw.pdf')


def sample_doc():
    # Four pages of many strokes, curves, dashes and clips.
    surf = cairo.PDFSurface('sample.pdf', 612, 792)
    c = cairo.Context(surf)
    for page in range(4):
        for i in range(300):
            a = i * 0.07 + page
            c.set_source_rgb((i * 37 % 255) / 255, (i * 91 % 255) / 255, (i * 53 % 255) / 255)
            c.set_line_width(0.5 + (i % 7))
            c.set_dash([] if i % 3 else [4 + i % 5, 3], 0)
            c.move_to(306 + 280 * math.cos(a), 396 + 380 * math.sin(a))
            c.curve_to(306, 396, 306 + 100 * math.sin(a * 3), 396 + 100 * math.cos(a * 2),
                       306 + 200 * math.cos(a * 1.5), 396 + 300 * math.sin(a * 0.5))
            c.stroke()
        c.save()
        c.arc(306, 396, 150, 0, 2 * math.pi)
        c.clip()
        for i in range(60):
            c.set_source_rgb(i / 60, 0.5, 1 - i / 60)
            c.rectangle(150 + i * 5, 200, 4, 400)
            c.fill()
        c.restore()
        c.show_page()
    surf.finish()


def blank_a4_doc():
    # Twenty A4 pages, every other one blank and the rest with one small
    # rectangle: the fixed cost of a page (benchmarks only).
    pages = ['' if i % 2 == 0 else '0 0 1 rg 100 100 50 50 re f' for i in range(20)]
    open('blank-a4.pdf', 'wb').write(simple_document(pages, media_box='0 0 595 842'))


if __name__ == '__main__':
    info_doc()
    sample_doc()
    blank_a4_doc()
