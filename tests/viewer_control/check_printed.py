#!/usr/bin/env python3
"""Renders the files that the printing window test printed through Wine's
PostScript driver (folder given as the argument) with gs and checks the
ink of each cell and the order of the sheets. print.pdf fills page k with
the grey 0.15 k; the paper is a 216 x 288 point card.

twoup.ps: one sheet of 2 x 2 (pages 1-4, horizontal order); quick.ps the
same; copies.ps: pages 1-3 fitted, two copies (1, 2, 3, 1, 2, 3);
booklet.ps: pages 1-3 bound on the left (sheet 1: page 1 and a blank,
sheet 2: pages 2 and 3)."""
import os
import subprocess
import sys
import tempfile

DPI = 30


def render(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "p-%d.pgm")
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", f"-r{DPI}",
                        f"-sOutputFile={out}", path], check=True, stdin=subprocess.DEVNULL)
        pages = []
        for i in range(1, 100):
            p = out % i
            if not os.path.exists(p):
                break
            pages.append(read_pgm(p))
        return pages


def read_pgm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h]


def page_at(sheet, fx, fy):
    """The page whose grey fills a 3 x 3 spot at the fraction of the sheet
    (0 for white paper, -1 for anything else)."""
    w, h, px = sheet
    x, y = int(fx * w), int(fy * h)
    spot = [px[(y + dy) * w + x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
    g = sum(spot) / len(spot)
    if g > 250:
        return 0
    for k in range(1, 6):
        if abs(g - 255 * 0.15 * k) <= 4:
            return k
    return -1


def main():
    folder = sys.argv[1]
    quarters = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
    checks = {
        "twoup.ps": [[(q, p) for q, p in zip(quarters, [1, 2, 3, 4])]],
        "quick.ps": [[(q, p) for q, p in zip(quarters, [1, 2, 3, 4])]],
        "copies.ps": [[((0.5, 0.5), p)] for p in [1, 2, 3, 1, 2, 3]],
        "booklet.ps": [[((0.25, 0.5), 1), ((0.75, 0.5), 0)], [((0.25, 0.5), 2), ((0.75, 0.5), 3)]],
    }
    failed = passed = 0
    for name, sheets in checks.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            print(f"{name}: missing")
            failed += 1
            continue
        got = render(path)
        ok = len(got) == len(sheets)
        found = []
        for sheet, spots in zip(got, sheets):
            row = [page_at(sheet, fx, fy) for (fx, fy), _ in spots]
            found.append(row)
            ok = ok and row == [p for _, p in spots]
        print(f"{name}: {len(got)} sheets, pages {found}: {'ok' if ok else 'WRONG'}")
        if ok:
            passed += 1
        else:
            failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
