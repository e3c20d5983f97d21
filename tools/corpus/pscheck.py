#!/usr/bin/env python3
"""PostScript output over the real-document corpus: each file's first pages, made
text-free (notext.py: the vector content only) or as they are (--with-text: fonts and
images too), printed by pgps at the six level codes; every job must run clean under
gs -dSAFER on the null device, and gs's rendering of the level-2 job at 72 dpi is
compared with pgrender's with the corpus agreement measure of diffcheck.py (one-pixel
blur, 16 levels). Prints one line a file and the summary (median and 10th percentile
of the page agreement, jobs that failed).

  /usr/bin/python3 tools/corpus/pscheck.py [--files N] [--pages N] [--build build/native] [--jobs N] [--with-text]
"""
import argparse
import concurrent.futures as cf
import os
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
            run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dGraphicsAlphaBits=4",
                 "-dTextAlphaBits=4", "-r72", "-sOutputFile=" + os.path.join(tmp, "g-%d.png"),
                 os.path.join(tmp, "2.ps")])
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
