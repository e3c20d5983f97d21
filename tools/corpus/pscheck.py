#!/usr/bin/env python3
"""PostScript output over the real-document corpus: each file's first pages, made
text-free (notext.py: the vector content only) or as they are (--with-text: fonts and
images too), printed by pgps at the six level codes; every job must run clean under
gs -dSAFER on the null device, and gs's rendering of the level-2 job at 72 dpi is
compared with pgrender's with the corpus agreement measure of diffcheck.py (one-pixel
blur, 16 levels). Prints one line a file and the summary (median and 10th percentile
of the page agreement, jobs that failed).

The job's sheet is the first page rounded up to whole points with the page's corner on
the sheet's lower left corner, so the page's top lies up to a point below the sheet's;
pgrender puts the page's top on its first row. gs is told to move each page up by that
gap (the sheet's height in %%BoundingBox less the page's as shown, from mutool), so the
two images compare the page on the same grid and a fraction of a pixel in text edges
does not count as disagreement.

  /usr/bin/python3 tools/corpus/pscheck.py [--files N] [--pages N] [--build build/native] [--jobs N] [--with-text]
"""
import argparse
import concurrent.futures as cf
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402
import diffcheck  # noqa: E402

LEVELS = ["1", "1sep", "2", "2sep", "3", "3sep"]


def run(cmd, timeout=120):
    return corpusjob.run(cmd, timeout)


def shown_height(pdf):
    """The first page's height as shown (crop box, turned by its rotation): the page
    bounds in mutool's trace of the page, read up to that line."""
    try:
        p = subprocess.Popen(["mutool", "draw", "-F", "trace", "-o", "-", pdf, "1"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    height = None
    try:
        for line in p.stdout:
            m = re.search(rb'<page mediabox="([-0-9.e ]+)"', line)
            if m:
                box = [float(v) for v in m.group(1).split()]
                height = box[3] - box[1] if len(box) == 4 else None
                break
    finally:
        p.kill()
        p.wait()
    return height


def sheet_height(ps):
    """The sheet height the job announces in %%BoundingBox."""
    with open(ps, "rb") as f:
        for _ in range(40):
            m = re.match(rb"%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+)", f.readline())
            if m:
                return int(m.group(4)) - int(m.group(2))
    return None


def check(job):
    pdf, args = job
    name = os.path.basename(pdf)
    with tempfile.TemporaryDirectory() as tmp:
        vec = os.path.join(tmp, "v.pdf")
        if args.with_text:
            vec = pdf
        else:
            rc, _ = run([sys.executable, os.path.join(HERE, "notext.py"), pdf, vec])
            if rc != 0 or not os.path.exists(vec):
                return name, None, ["cannot strip text"], []
        pages = min(args.pages, diffcheck.page_count(vec) or 0)
        if pages < 1:
            return name, None, ["no pages"], []
        failures = []
        for level in LEVELS:
            ps = os.path.join(tmp, level + ".ps")
            rc, out = run([os.path.join(args.build, "bin", "pgps"), "-level", level, "-paper", "page", "-l", str(pages),
                           vec, ps])
            if rc != 0:
                failures.append("pgps %s: %s" % (level, out.strip()[-200:]))
                continue
            rc, out = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", ps])
            if rc != 0 or out.strip():
                failures.append("gs %s: %s" % (level, out.strip()[:200]))
        scores = []
        if not any(f.startswith("pgps 2:") or f.startswith("gs 2:") for f in failures):
            ps = os.path.join(tmp, "2.ps")
            sheet, shown = sheet_height(ps), shown_height(vec)
            gap = sheet - shown if sheet is not None and shown is not None and abs(sheet - shown) < 1 else 0
            run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dGraphicsAlphaBits=4",
                 "-dTextAlphaBits=4", "-r72", "-sOutputFile=" + os.path.join(tmp, "g-%d.png"),
                 "-c", "<< /BeginPage { pop 0 %.4f translate } >> setpagedevice" % gap, "-f", ps])
            run([os.path.join(args.build, "bin", "pgrender"), "-r", "72", "-png", "-l", str(pages), vec,
                 os.path.join(tmp, "r")])
            for p in range(1, pages + 1):
                g, r = os.path.join(tmp, "g-%d.png" % p), os.path.join(tmp, "r-%d.png" % p)
                if os.path.exists(g) and os.path.exists(r):
                    whole, inked, _ = diffcheck.agreement(diffcheck.load(r), diffcheck.load(g))
                    scores.append((whole, inked))
        return name, pages, failures, scores


def main():
    ap = argparse.ArgumentParser()
    corpusjob.add_options(ap)
    ap.add_argument("--files", type=int, default=40)
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--with-text", action="store_true", help="print the pages as they are, text and images included")
    args = ap.parse_args()
    pdfs = corpusjob.cached_pdfs(args.cache, args.files)
    all_scores, failed = [], 0
    with cf.ThreadPoolExecutor(args.jobs) as pool:
        for name, pages, failures, scores in pool.map(check, [(p, args) for p in pdfs]):
            all_scores += scores
            failed += len(failures)
            s = " ".join("%.3f" % w for w, _ in scores)
            print("%-70s %s %s" % (name[:70], s, "; ".join(failures)), flush=True)
    if all_scores:
        w = np.array([s[0] for s in all_scores])
        i = np.array([s[1] for s in all_scores])
        print("pages %d: agreement median %.4f, p10 %.4f; ink median %.4f, p10 %.4f; failed jobs %d" %
              (len(w), np.median(w), np.percentile(w, 10), np.median(i), np.percentile(i, 10), failed))


if __name__ == "__main__":
    main()
