"""The PDF file layout shared by this folder's generators (tools/pdfgen):
numbered objects written in order with a classic cross-reference table."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402


def stream(data):
    """A stream object's body holding data as it is."""
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def write_pdf(name, objs):
    """Writes this folder's file name from objs: object bodies (bytes or str)
    in order from 1 (a list), or by object number 1..n (a dict)."""
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(numbered_document(objs))
