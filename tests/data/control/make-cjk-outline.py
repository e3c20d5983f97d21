#!/usr/bin/env python3
"""Writes cjk-outline.pdf: one 200 x 300 page and an outline of two items
whose titles are UTF-16 text outside any Western code page ("中文目录",
"Ελληνικά"), for the bookmarks pane's titles."""
from pdfbytes import stream, write_pdf

TITLES = ["中文目录", "Ελληνικά"]


def main():
    objs = {}
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>"
    objs[2] = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"
    objs[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 5 0 R >>"
    objs[5] = b"0 0 0 rg 20 275 160 10 re f"
    first, last = 6, 6 + len(TITLES) - 1
    objs[3] = f"<< /Type /Outlines /First {first} 0 R /Last {last} 0 R /Count {len(TITLES)} >>"
    for i, title in enumerate(TITLES):
        num = first + i
        links = (f" /Prev {num - 1} 0 R" if num > first else "") + (f" /Next {num + 1} 0 R" if num < last else "")
        hexed = "FEFF" + title.encode("utf-16-be").hex().upper()
        objs[num] = f"<< /Title <{hexed}> /Parent 3 0 R{links} /Dest [4 0 R /Fit] >>"
    write_pdf("cjk-outline.pdf", {num: stream(body) if isinstance(body, bytes) else body for num, body in objs.items()})


if __name__ == "__main__":
    main()
