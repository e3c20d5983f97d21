#!/usr/bin/python3
"""Wraps a JBIG2 fixture (globals and page segments) into a one-page PDF
whose image fills the page at one point per pixel: tests/data/jbig2/NAME.pdf.
Usage: make-pdf.py NAME (run from tests/data/jbig2)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'pdfgen'))
from pdfgen import numbered_document  # noqa: E402

name = sys.argv[1]
page = open(name + '.jb2', 'rb').read()
glob = open(name + '.glob.jb2', 'rb').read()
pbm = open(name + '.pbm', 'rb').read().split(b'\n')
w, h = map(int, pbm[1].split())

objs = []
objs.append(b'<< /Type /Catalog /Pages 2 0 R >>')
objs.append(b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> >> '
            b'/Contents 4 0 R >>' % (w, h))
content = b'q %d 0 0 %d 0 0 cm /Im0 Do Q' % (w, h)
objs.append(b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream')
objs.append(b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray '
            b'/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 6 0 R >> /Length %d >>\nstream\n'
            % (w, h, len(page)) + page + b'\nendstream')
objs.append(b'<< /Length %d >>\nstream\n' % len(glob) + glob + b'\nendstream')

open(name + '.pdf', 'wb').write(numbered_document(objs, version='1.5', binary=True))
