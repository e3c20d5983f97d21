#!/usr/bin/env python3
"""Damaged copies of corpus files: every --every'th file of manifest.txt below
--max-size bytes is cut short at 50, 90 and 99% of its length, and the first
--pages pages of each copy are drawn by mutool and by pgrender (use the ASan
build's: scripts/build.sh asan pgrender, which makes no tools unasked). A crash, a hang, a sanitizer report, or fewer pages drawn than mutool
draws is a fault and is listed; the copies live in a scratch folder only.

  truncated.py [--build build/asan] [--every 6] [--max-size 3000000] [--pages 3] [--jobs 2]
"""
import argparse
import concurrent.futures as cf
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402
import gather  # noqa: E402

SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: UndefinedBehavior")
CUTS = (0.5, 0.9, 0.99)


def check(job):
    src, frac, args, scratch = job
    with open(src, "rb") as f:
        data = f.read()
    base = os.path.join(scratch, "%s-%d" % (os.path.basename(src)[-60:], int(frac * 100)))
    cut = base + ".pdf"
    with open(cut, "wb") as f:
        f.write(data[:int(len(data) * frac)])
    try:
        subprocess.run(["mutool", "draw", "-q", "-o", base + "-m%d.pam", cut, "1-%d" % args.pages],
                       capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        pass
    theirs = len([n for n in os.listdir(scratch) if n.startswith(os.path.basename(base) + "-m")])
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    try:
        p = subprocess.run([args.pgrender, "-r", "72", "-l", str(args.pages), cut, base + "-o"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=args.timeout)
        rc, out, err = p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        rc, out, err = "hang", "", ""
    ours = len(re.findall(r"^page \d+:", out, re.M))
    for n in os.listdir(scratch):
        if n.startswith(os.path.basename(base)):
            os.remove(os.path.join(scratch, n))
    fault = rc == "hang" or (isinstance(rc, int) and rc < 0) or bool(SANITIZER.search(err))
    return {"copy": os.path.basename(cut), "exit": rc, "ours": ours, "mutool": theirs, "fault": fault,
            "stderr": err[-600:] if fault or ours < theirs else ""}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap, build="asan")
    ap.add_argument("--every", type=int, default=6)
    ap.add_argument("--max-size", type=int, default=3000000)
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=300)
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    args.pgrender = os.path.join(os.path.abspath(args.build), "bin", "pgrender")
    files = []
    for i, (digest, size, package, path) in enumerate(gather.read_lines(gather.MANIFEST)):
        if i % args.every == 0 and int(size) < args.max_size:
            files.append(os.path.join(args.cache, "pdf", gather.cached_name(package, path)))
    with tempfile.TemporaryDirectory() as scratch:
        jobs = [(f, c, args, scratch) for f in files for c in CUTS]
        results = []
        with cf.ThreadPoolExecutor(args.jobs) as pool:
            for r in pool.map(check, jobs):
                results.append(r)
                if r["fault"] or r["ours"] < r["mutool"]:
                    print("%s: exit %s, %d pages (mutool %d) %s" % (r["copy"], r["exit"], r["ours"], r["mutool"],
                                                                   r["stderr"].replace("\n", " | ")), flush=True)
    print("%d files, %d copies: %d faults, %d with fewer pages than mutool, %d with more"
          % (len(files), len(results), sum(r["fault"] for r in results),
             sum(r["ours"] < r["mutool"] for r in results), sum(r["ours"] > r["mutool"] for r in results)))
    return 1 if any(r["fault"] or r["ours"] < r["mutool"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
