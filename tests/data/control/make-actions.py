#!/usr/bin/env python3
"""Writes actions.pdf: four 200 x 300 pages of text and an outline whose
items carry one action each, for the control's action and export tests.

Page N shows a dark bar and "Page N text" in Helvetica; page 3 also a line
in Times-Roman.
Outline items, in order: GoTo page 3 (XYZ at top 150), Named NextPage,
URI http://example.com/a, Launch notes.txt, GoToR other.pdf, GoTo a page
outside the document. The catalog's OpenAction goes to page 2.
open-other.pdf is the same with an OpenAction into another file
(actions.pdf).
"""
from pdfbytes import stream, write_pdf

PAGES = 4
FIRST_PAGE = 4  # object number of page 1


def page_ref(n):
    return f"{FIRST_PAGE + n - 1} 0 R"


def write(name, open_action):
    objs = {}
    objs[1] = f"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /OpenAction {open_action} >>"
    kids = " ".join(page_ref(n) for n in range(1, PAGES + 1))
    objs[2] = f"<< /Type /Pages /Kids [{kids}] /Count {PAGES} >>"
    for n in range(1, PAGES + 1):
        # A dark bar above the text: bitmaps show it without any font file.
        content = f"0 0 0 rg 20 275 160 10 re f BT /F1 12 Tf 20 250 Td (Page {n} text) Tj ET"
        if n == 3:
            content += " BT /F2 12 Tf 20 200 Td (Roman line) Tj ET"
        objs[FIRST_PAGE + n - 1] = (
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents {8 + n - 1} 0 R"
            " /Resources << /Font << /F1 12 0 R /F2 13 0 R >> >> >>")
        objs[8 + n - 1] = content.encode()
    objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objs[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"
    actions = [
        ("ToPage3", f"<< /S /GoTo /D [{page_ref(3)} /XYZ 0 150 null] >>"),
        ("Next", "<< /S /Named /N /NextPage >>"),
        ("Web", "<< /S /URI /URI (http://example.com/a) >>"),
        ("Launch", "<< /S /Launch /F (notes.txt) >>"),
        ("Other", "<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>"),
        ("Outside", "<< /S /GoTo /D [99 /Fit] >>"),
    ]
    first = 14
    last = first + len(actions) - 1
    objs[3] = f"<< /Type /Outlines /First {first} 0 R /Last {last} 0 R /Count {len(actions)} >>"
    for i, (title, action) in enumerate(actions):
        num = first + i
        links = ""
        if num > first:
            links += f" /Prev {num - 1} 0 R"
        if num < last:
            links += f" /Next {num + 1} 0 R"
        objs[num] = f"<< /Title ({title}) /Parent 3 0 R{links} /A {action} >>"

    write_pdf(name, {num: stream(body) if isinstance(body, bytes) else body for num, body in objs.items()})


def main():
    write("actions.pdf", f"[{page_ref(2)} /Fit]")
    write("open-other.pdf", "<< /S /GoToR /F (actions.pdf) /D [0 /Fit] >>")


if __name__ == "__main__":
    main()
