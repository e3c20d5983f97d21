#!/usr/bin/env python3
"""Makes a copy of a PDF without its text: every BT ... ET block of the page and form
content streams is removed (qpdf writes the file uncompressed, fix-qdf mends the
lengths). While glyphs are not drawn, the corpus check compares such copies to find
faults in everything else.

  notext.py in.pdf out.pdf
"""
import re
import subprocess
import sys
import tempfile

OBJECT = re.compile(rb"(\n\d+ 0 obj\n)(<<(?:(?!endobj).)*?>>)(\nstream\n)(.*?)(\nendstream)", re.S)
TEXT = re.compile(rb"(?<![A-Za-z0-9_])BT(?![A-Za-z0-9_]).*?(?<![A-Za-z0-9_])ET(?![A-Za-z0-9_])", re.S)


def content_like(d):
    if b"/Subtype /Form" in d:
        return True
    keys = set(re.findall(rb"/([A-Za-z0-9]+) ", d[:200]))
    return keys <= {b"Length"}


def strip(data):
    def one(m):
        if not content_like(m.group(2)):
            return m.group(0)
        return m.group(1) + m.group(2) + m.group(3) + TEXT.sub(b"", m.group(4)) + m.group(5)
    return OBJECT.sub(one, data)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    with tempfile.NamedTemporaryFile(suffix=".pdf") as q, tempfile.NamedTemporaryFile(suffix=".pdf") as s:
        r = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", src, q.name], capture_output=True)
        if r.returncode not in (0, 3):  # 3: warnings
            return 1
        with open(q.name, "rb") as f:
            data = f.read()
        s.write(strip(data))
        s.flush()
        with open(dst, "wb") as out:
            r = subprocess.run(["fix-qdf", s.name], stdout=out, stderr=subprocess.DEVNULL)
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
