#!/usr/bin/env python3
"""PostScript output of the image pages of the real-document corpus: the first --scan
pages of each file are printed by pgps at level 2 and a page counts as an image page
when its PostScript draws an image or an image mask of the document (pages drawn whole
by the raster device for their transparency are left out: they test the raster
device). Up to --pages image pages a file are then printed one by one at level codes
1, 2 and 3 (plain); every job must render clean under gs -dSAFER, and gs's rendering at
72 dpi is compared with pgrender's page with the corpus agreement measure of
diffcheck.py (one-pixel blur, 16 levels). gs draws with image interpolation
(-dDOINTERPOLATE): otherwise it scales images down by picking samples, so the thin
lines of a scan vanish that the raster device averages into grey. Level 1 prints grey, so there both pages are
compared as grey (ITU-R 601 weights, as the device's own conversion). --no-text prints
and draws copies without their text (notext.py), so glyphs drawn gs's way do not hide
the images. Prints one line a page and the summary a level code: pages, failed jobs and
the agreement distribution; the worst pages last.

  /usr/bin/python3 tools/corpus/psimages.py [--files N] [--scan N] [--pages N] [--jobs N]
      [--build build/native] [--only TEXT] [--keep DIR] [--no-text]
"""
import argparse
import concurrent.futures as cf
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402
import diffcheck  # noqa: E402

LEVELS = ["1", "2", "3"]
# The image operators of the device's own writers (currentfile data, data
# arrays inside procedures, preloaded data).
IMAGE_LINE = re.compile(rb"^(?:.* (?:_im1|_im1a|_im1s|_im1sa|pdfImM1|pdfImM1a|_ima)|_im|_imm|image|imagemask|ImData_\d+_\d+ 0)$",
                        re.M)
# A page drawn by the raster device: its slices are images under a concat.
FALLBACK = re.compile(rb"^gsave\n\[[^\]\n]*\] concat\n(?:\d+ \d+ 8 \[[^\]\n]*\] _im1s?\n|/DeviceRGB setcolorspace\n)",
                      re.M)


def run(cmd, timeout=180):
    return corpusjob.run(cmd, timeout)


def image_pages(pdf, args, tmp):
    """Pages among the first --scan whose level-2 PostScript draws a document image."""
    ps = os.path.join(tmp, "scan.ps")
    rc, _ = run([os.path.join(args.build, "bin", "pgps"), "-level", "2", "-paper", "page", "-l", str(args.scan),
                 pdf, ps])
    if not os.path.exists(ps):
        return []
    with open(ps, "rb") as f:
        data = f.read()
    parts = re.split(rb"^%%Page: \S+ (\d+)\n", data, flags=re.M)
    found = []
    for i in range(1, len(parts) - 1, 2):
        body = parts[i + 1]
        if FALLBACK.search(body):
            continue
        if IMAGE_LINE.search(body):
            found.append(int(parts[i]))
    return found


def grey(a):
    g = a[..., 0] * 0.299 + a[..., 1] * 0.587 + a[..., 2] * 0.114
    return np.repeat(g[..., None], 3, axis=2)


def check(job):
    pdf, args = job
    name = os.path.basename(pdf)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        if args.no_text:
            stripped = os.path.join(tmp, "notext.pdf")
            rc, _ = run([sys.executable, os.path.join(HERE, "notext.py"), pdf, stripped])
            if rc != 0 or not os.path.exists(stripped):
                return name, []
            pdf = stripped
        pages = image_pages(pdf, args, tmp)[:args.pages]
        for page in pages:
            rc, _ = run([os.path.join(args.build, "bin", "pgrender"), "-r", "72", "-png", "-f", str(page), "-l",
                         str(page), pdf, os.path.join(tmp, "r")])
            ref = os.path.join(tmp, "r-%d.png" % page)
            row = {"file": name, "page": page, "fail": [], "score": {}}
            for level in LEVELS:
                ps = os.path.join(tmp, "p%d-%s.ps" % (page, level))
                rc, out = run([os.path.join(args.build, "bin", "pgps"), "-level", level, "-paper", "page", "-f",
                               str(page), "-l", str(page), pdf, ps])
                if rc != 0:
                    row["fail"].append("pgps %s: %s" % (level, out.strip()[-160:]))
                    continue
                png = os.path.join(tmp, "g%d-%s.png" % (page, level))
                rc, out = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                               "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", "-dDOINTERPOLATE", "-r72", "-sOutputFile=" + png, ps])
                if rc != 0 or out.strip() or not os.path.exists(png):
                    row["fail"].append("gs %s: %s" % (level, out.strip()[:160]))
                    continue
                if os.path.exists(ref):
                    ours, theirs = diffcheck.load(ref), diffcheck.load(png)
                    if level == "1":
                        ours, theirs = grey(ours), grey(theirs)
                    whole, inked, _ = diffcheck.agreement(ours, theirs)
                    row["score"][level] = (whole, inked)
                if args.keep:
                    stem = os.path.join(args.keep, "%s-p%d" % (name[:-4], page))
                    shutil.copy(png, stem + "-gs%s.png" % level)
                    if os.path.exists(ref):
                        shutil.copy(ref, stem + "-ours.png")
            rows.append(row)
    return name, rows


def main():
    ap = argparse.ArgumentParser()
    corpusjob.add_options(ap)
    ap.add_argument("--files", type=int, default=0, help="an even spread of N files (0: all)")
    ap.add_argument("--scan", type=int, default=10, help="pages of each file searched for images")
    ap.add_argument("--pages", type=int, default=2, help="image pages a file at the most")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", help="files whose name holds this text")
    ap.add_argument("--keep", help="a folder for the renderings of the pages")
    ap.add_argument("--no-text", action="store_true", help="pages without their text (notext.py)")
    args = ap.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    pdfs = corpusjob.cached_pdfs(args.cache, args.files, args.only)
    all_rows = []
    with cf.ThreadPoolExecutor(args.jobs) as pool:
        for name, rows in pool.map(check, [(p, args) for p in pdfs]):
            for row in rows:
                all_rows.append(row)
                s = " ".join("%s:%.3f" % (lv, row["score"][lv][0]) for lv in LEVELS if lv in row["score"])
                print("%-64s p%-3d %s %s" % (name[:64], row["page"], s, "; ".join(row["fail"])), flush=True)
    files = len({r["file"] for r in all_rows})
    print("image pages %d in %d files (of %d scanned)" % (len(all_rows), files, len(pdfs)))
    for lv in LEVELS:
        w = np.array([r["score"][lv][0] for r in all_rows if lv in r["score"]])
        i = np.array([r["score"][lv][1] for r in all_rows if lv in r["score"]])
        failed = sum(1 for r in all_rows for f in r["fail"] if f.split(":")[0].endswith(" " + lv))
        if len(w) == 0:
            print("level %s: no page compared; failed jobs %d" % (lv, failed))
            continue
        print("level %s: pages %d, failed jobs %d; agreement median %.4f, p10 %.4f, min %.4f; "
              "ink median %.4f, p10 %.4f; pages >= 0.99: %d, 0.95-0.99: %d, 0.90-0.95: %d, < 0.90: %d" %
              (lv, len(w), failed, np.median(w), np.percentile(w, 10), w.min(), np.median(i), np.percentile(i, 10),
               (w >= 0.99).sum(), ((w >= 0.95) & (w < 0.99)).sum(), ((w >= 0.90) & (w < 0.95)).sum(),
               (w < 0.90).sum()))
    worst = sorted((min(s[0] for s in r["score"].values()), r["file"], r["page"]) for r in all_rows if r["score"])
    for score, name, page in worst[:12]:
        print("worst: %.4f %s p%d" % (score, name, page))


if __name__ == "__main__":
    main()
