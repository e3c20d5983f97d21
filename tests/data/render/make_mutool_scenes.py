#!/usr/bin/python3
# Hand-written one-page scenes whose references are drawn by mutool (the
# reference renderer) at 72, 150 and 300 dpi as RGB PNG images. Run from
# this folder with /usr/bin/python3; needs mutool (mupdf-tools).
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

W, H = 100, 75  # points
DPIS = (72, 150, 300)

SCENES = {
    # A line after h, and one after re, start new open subpaths at the closed
    # subpath's start: butt caps there, no mitre joins.
    'after_close': b'0 0 0 RG 6 w 0 J 0 j 10 M '
                   b'12 12 m 40 12 l 26 60 l h 14 62 l '
                   b'55 20 30 30 re 95 8 l S',
}


def write_pdf(path, content):
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R >>' % (W, H),
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
    ]
    open(path, 'wb').write(numbered_document(objs))


if __name__ == '__main__':
    for name, content in SCENES.items():
        write_pdf(name + '.pdf', content)
        for dpi in DPIS:
            subprocess.check_call(['mutool', 'draw', '-q', '-c', 'rgb', '-r', str(dpi),
                                   '-o', '%s-%d.png' % (name, dpi), name + '.pdf'])
