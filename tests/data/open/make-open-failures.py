#!/usr/bin/env python3
"""Files that do not open, each for its own reason:
truncated.pdf  the first 40,000 bytes of ../render/tikzscale-test.pdf (a
               download cut short: header and fonts, no catalog, no trailer)
html.pdf       a web page saved under a PDF name (no PDF header, nothing of
               a PDF file)
Documents that open but hold no page that can be shown:
no-pages-huge-count.pdf  a page tree naming 213,804,087 pages whose one kid
               is a broken page object (its table row points at bytes that
               are no object, and the file holds no object 3 to repair from)
no-pages-broken-kids.pdf a page tree of three kids none of which is a page:
               a number, an annotation, a node whose one kid is missing
no-pages-empty.pdf       a page tree with no kids and a count of 0
Run from this folder: python3 make-open-failures.py"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402
with open(os.path.join(here, "..", "render", "tikzscale-test.pdf"), "rb") as f:
    whole = f.read()
with open(os.path.join(here, "truncated.pdf"), "wb") as f:
    f.write(whole[:40000])
with open(os.path.join(here, "html.pdf"), "wb") as f:
    f.write(b"<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n"
            b"<body><p>Please sign in to download report.pdf.</p></body></html>\n")


def no_pages(name, pages, kids):
    b = PdfBuilder().header("1.7")
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.obj(2, pages)
    for num, body in kids:
        if body is None:
            # A row that points at bytes that are no object.
            b.offsets[num] = (b.pos(), 0)
            b.raw("%%%% object %d was lost here\n" % num)
        else:
            b.obj(num, body)
    b.xref().trailer("/Root 1 0 R").startxref()
    with open(os.path.join(here, name), "wb") as f:
        f.write(b.data())


no_pages("no-pages-huge-count.pdf", "<< /Type /Pages /Count 213804087 /Kids [3 0 R] >>", [(3, None)])
no_pages("no-pages-broken-kids.pdf", "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>",
         [(3, "42"), (4, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"),
          (5, "<< /Type /Pages /Count 1 /Kids [6 0 R] >>")])
no_pages("no-pages-empty.pdf", "<< /Type /Pages /Count 0 /Kids [] >>", [])
