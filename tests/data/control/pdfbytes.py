"""The PDF file layout shared by this folder's generators: numbered objects
written in order with a classic cross-reference table."""
import os


def stream(data):
    """A stream object's body holding data as it is."""
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def write_pdf(name, objs):
    """Writes this folder's file name from objs: object bodies (bytes or str)
    in order from 1 (a list), or by object number 1..n (a dict)."""
    if isinstance(objs, list):
        objs = dict(enumerate(objs, 1))
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for num in sorted(objs):
        body = objs[num]
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + (body.encode() if isinstance(body, str) else body) + b"\nendobj\n"
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
        f.write(out)
