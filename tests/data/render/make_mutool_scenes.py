#!/usr/bin/python3
# Hand-written one-page scenes whose references are drawn by mutool (the
# reference renderer) at 72, 150 and 300 dpi as RGB PNG images. Run from
# this folder with /usr/bin/python3; needs mutool (mupdf-tools).
import subprocess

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
    out = b'%PDF-1.4\n'
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
    for o in offsets:
        out += b'%010d 00000 n \n' % o
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
    open(path, 'wb').write(out)


if __name__ == '__main__':
    for name, content in SCENES.items():
        write_pdf(name + '.pdf', content)
        for dpi in DPIS:
            subprocess.check_call(['mutool', 'draw', '-q', '-c', 'rgb', '-r', str(dpi),
                                   '-o', '%s-%d.png' % (name, dpi), name + '.pdf'])
