#!/usr/bin/python3
"""Makes langdata.zpa: a small data archive with the standard font entry the
control copies out at start-up (its bytes are a stand-in, not a font).
Run: /usr/bin/python3 tests/data/control/make-langdata.py
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "arcgen"))
import arcgen  # noqa: E402

FONT = b"%!PS-AdobeFont-1.0: D050000L stand-in for the control's start-up test\n"

data = arcgen.archive(arcgen.entry_block("Fonts\\d050000l.pfb", FONT),
                      arcgen.entry_block("UnicodeMap\\Latin2", b"# empty\n"),
                      arcgen.end_block())
with open(os.path.join(here, "langdata.zpa"), "wb") as f:
    f.write(data)
