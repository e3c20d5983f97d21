#!/usr/bin/env python3
"""Files that do not open, each for its own reason:
truncated.pdf  the first 40,000 bytes of ../render/tikzscale-test.pdf (a
               download cut short: header and fonts, no catalog, no trailer)
html.pdf       a web page saved under a PDF name (no PDF header, nothing of
               a PDF file)
Run from this folder: python3 make-open-failures.py"""
import os

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "render", "tikzscale-test.pdf"), "rb") as f:
    whole = f.read()
with open(os.path.join(here, "truncated.pdf"), "wb") as f:
    f.write(whole[:40000])
with open(os.path.join(here, "html.pdf"), "wb") as f:
    f.write(b"<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n"
            b"<body><p>Please sign in to download report.pdf.</p></body></html>\n")
