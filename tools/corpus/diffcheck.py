#!/usr/bin/env python3
"""Differential check of pgrender against mutool (a black-box reference renderer)
over the corpus that gather.py put in the cache.

For each file of manifest.txt, the first --pages pages are rendered by both at
--dpi (72), each pgrender page in a process of its own under a 20-second limit.
Every page gets an agreement figure (see agreement()); crashes, hangs, sanitizer
reports and pages that one renderer refuses are listed. The results go to
OUT/results.json, OUT/report.md and OUT/index.html (the worst pages side by side:
ours, mutool's and the difference), outside the repository.

  diffcheck.py [--build build/native] [--out DIR] [--pages N] [--jobs J] [--only TEXT]
  diffcheck.py --sanitizer --build build/asan    (no comparison: crashes, hangs and
                                                  sanitizer reports only; first
                                                  scripts/build.sh asan pgrender)
  diffcheck.py --no-compare --pages 100000        (the same with any build: every page,
                                                  crashes, pages over --timeout, refusals)
  diffcheck.py --no-text    both renderers draw copies of the files without their text
                            (notext.py), to compare everything but glyphs
"""
import argparse
import concurrent.futures as cf
import html
import json
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402
import gather  # noqa: E402

SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: UndefinedBehavior")
TOLERANCE = 16     # levels of 255 within which two blurred pixels agree
INK = 240          # a blurred pixel darker than this in any channel counts as ink


def box_blur(a):
    """3x3 box blur with edge replication (a one-pixel blur)."""
    p = np.pad(a, ((1, 1), (1, 1), (0, 0)), mode="edge")
    s = np.zeros_like(a)
    h, w = a.shape[:2]
    for dy in range(3):
        for dx in range(3):
            s += p[dy:dy + h, dx:dx + w]
    return s / 9.0


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float32)


def agreement(ours, ref):
    """Page agreement: the share of pixels whose colours, after a one-pixel box blur
    of both images, lie within 16 levels in every channel; and the same share over
    the 'ink' only (pixels that are not near-white in either image), which a page of
    text on white shows far more plainly. The blur forgives the anti-aliasing
    and sub-pixel placement that two correct renderers differ in; 16 levels forgive
    rounding and colour-conversion differences but not a wrong colour, a missing
    glyph or a misplaced object. Page sizes that differ by more than one pixel give 0."""
    if abs(ours.shape[0] - ref.shape[0]) > 1 or abs(ours.shape[1] - ref.shape[1]) > 1:
        return 0.0, 0.0, None
    h, w = min(ours.shape[0], ref.shape[0]), min(ours.shape[1], ref.shape[1])
    a, b = box_blur(ours[:h, :w]), box_blur(ref[:h, :w])
    diff = np.abs(a - b).max(axis=2)
    ok = diff <= TOLERANCE
    ink = (a.min(axis=2) < INK) | (b.min(axis=2) < INK)
    whole = float(ok.mean())
    inked = float(ok[ink].mean()) if ink.any() else 1.0
    return whole, inked, diff


def run(cmd, timeout, env=None):
    t = time.monotonic()
    try:
        p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, env=env)
        return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1"), time.monotonic() - t
    except subprocess.TimeoutExpired as e:
        err = (e.stderr or b"").decode("latin-1")
        return "timeout", "", err, time.monotonic() - t
    except OSError as e:
        return "cannot run", "", str(e), time.monotonic() - t


def page_count(pdf):
    rc, out, _, _ = run(["mutool", "show", pdf, "trailer/Root/Pages/Count"], 60)
    try:
        return int(out.split()[0]) if rc == 0 else None
    except (ValueError, IndexError):
        return None


def check_file(job):
    pdf, name, args = job
    if args.no_text:
        stripped = os.path.join(args.cache, "pdf-notext", name)
        if not os.path.exists(stripped):
            os.makedirs(os.path.dirname(stripped), exist_ok=True)
            rc, _, _, _ = run([sys.executable, os.path.join(HERE, "notext.py"), pdf, stripped + ".tmp"], 300)
            if rc != 0:
                return {"file": name, "pages": None, "results": [], "skipped": "no text-free copy"}
            os.replace(stripped + ".tmp", stripped)
        pdf = stripped
    work = os.path.join(args.out, "pages", name)
    os.makedirs(work, exist_ok=True)
    pages = page_count(pdf)
    limit = args.pages if pages is None else min(args.pages, pages)
    start = args.start
    result = {"file": name, "pages": pages, "results": []}
    if pages is not None and start > limit:
        return result
    ref = {}
    if not args.no_compare:
        rc, _, err, secs = run(["mutool", "draw", "-q", "-r", str(args.dpi), "-R", str(args.rotate), "-o",
                                os.path.join(work, "ref-%d.png"), pdf, "%d-%d" % (start, max(limit, start))],
                               60 * max(limit - start + 1, 1))
        result["ref_seconds"] = secs
        for p in range(start, max(limit, start) + 1):
            f = os.path.join(work, "ref-%d.png" % p)
            if os.path.exists(f):
                ref[p] = f
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    first = start
    if args.no_compare and limit > start:
        # One process for the whole range; only a failing range is run again page by page.
        cmd = [args.pgrender, "-r", str(args.dpi), "-rot", str(args.rotate), "-f", str(start), "-l", str(limit), pdf,
               os.path.join(work, "whole")]
        count = limit - start + 1
        rc, out, err, secs = run(cmd, args.timeout * count, env)
        for name_ in os.listdir(work):
            if name_.startswith("whole-"):
                os.remove(os.path.join(work, name_))
        if rc == 0 and not SANITIZER.search(err) and all("page %d:" % p in out for p in range(start, limit + 1)):
            # pgrender prints each page's own time; a page over the limit is a hang.
            times = {int(m.group(1)): float(m.group(2)) / 1000
                     for m in re.finditer(r"^page (\d+):.*?([\d.]+) ms", out, re.M)}
            result["results"] = [{"page": p, "seconds": round(times.get(p, secs / count), 3),
                                  "status": "hang" if times.get(p, 0) > args.timeout else "ok"}
                                 for p in range(start, limit + 1)]
            first = limit + 1
    for p in range(first, max(limit, start) + 1):
        prefix = os.path.join(work, "ours")
        cmd = [args.pgrender, "-r", str(args.dpi), "-rot", str(args.rotate), "-png", "-f", str(p), "-l", str(p), pdf,
               prefix]
        rc, out, err, secs = run(cmd, args.timeout, env)
        r = {"page": p, "seconds": round(secs, 3)}
        ours = prefix + "-%d.png" % p
        if rc == "timeout":
            r["status"] = "hang"
        elif isinstance(rc, int) and rc < 0:
            r["status"] = "crash (signal %d)" % -rc
        elif SANITIZER.search(err):
            r["status"] = "sanitizer"
        elif rc == 1:
            r["status"] = "refused (open)"
        elif rc != 0 and rc != 3:
            r["status"] = "exit %s" % rc
        elif "page %d:" % p not in out:
            if p > 1 and rc == 0:
                break  # past the last page (the reference knew no page count)
            r["status"] = "refused (page)"
        else:
            r["status"] = "ok"
        if r["status"] != "ok":
            r["stderr"] = err[-4000:]
        if not args.no_compare:
            if p in ref and r["status"] == "ok" and os.path.exists(ours):
                whole, inked, diff = agreement(load(ours), load(ref[p]))
                r["agree"], r["ink"] = round(whole, 4), round(inked, 4)
                if diff is not None:
                    Image.fromarray(np.clip(255 - diff * 4, 0, 255).astype(np.uint8)).save(
                        os.path.join(work, "diff-%d.png" % p))
                os.replace(ours, os.path.join(work, "ours-%d.png" % p))
            elif p not in ref:
                r["ref_missing"] = True
        elif os.path.exists(ours):
            os.remove(ours)
        result["results"].append(r)
    return result


def side_by_side(folder, page):
    """ours | mutool | difference in one picture, for a person to look at."""
    # Pages whose sizes differ have no difference image (agreement 0).
    imgs = [Image.open(os.path.join(folder, "%s-%d.png" % (k, page))).convert("RGB") for k in ("ours", "ref", "diff")
            if os.path.exists(os.path.join(folder, "%s-%d.png" % (k, page)))]
    w = sum(i.width for i in imgs) + 20
    out = Image.new("RGB", (w, max(i.height for i in imgs)), (255, 0, 0))
    x = 0
    for i in imgs:
        out.paste(i, (x, 0))
        x += i.width + 10
    out.save(os.path.join(folder, "sbs-%d.png" % page))


def summarise(results, args):
    rows = [(f["file"], r) for f in results for r in f["results"]]
    statuses = {}
    for _, r in rows:
        statuses[r["status"]] = statuses.get(r["status"], 0) + 1
    title = ("pgrender under the sanitizers" if args.sanitizer else "pgrender alone" if args.no_compare else
             "pgrender against mutool")
    lines = ["# Corpus check: %s at %g dpi%s" % (title, args.dpi, ", text removed" if args.no_text else ""), "",
             "%d files, %d pages (pages %d to %d of each)." % (len(results), len(rows), args.start, args.pages), ""]
    if args.no_compare:
        lines += ["Sanitizer or crash reports: %d" % sum(1 for _, r in rows if r["status"] in ("sanitizer",) or
                                                      r["status"].startswith("crash")), ""]
    skipped = [f["file"] for f in results if f.get("skipped")]
    if skipped:
        lines += ["Skipped (no text-free copy): %s" % ", ".join(skipped), ""]
    lines += ["| status | pages |", "|---|---|"] + ["| %s | %d |" % kv for kv in sorted(statuses.items())]
    bad = [(n, r) for n, r in rows if r["status"] != "ok"]
    refusedOnlyUs = [(n, r) for n, r in bad if not r.get("ref_missing")]
    lines += ["", "Pages the reference draws and we do not: %d" % len(refusedOnlyUs)]
    lines += ["- %s page %d: %s %s" % (n, r["page"], r["status"], r.get("stderr", "").strip()[-300:].replace("\n", " | "))
              for n, r in bad]
    scored = [(n, r) for n, r in rows if "agree" in r]
    if scored:
        a = np.array([r["agree"] for _, r in scored])
        k = np.array([r["ink"] for _, r in scored])
        lines += ["", "Agreement over %d pages drawn by both: median %.4f, 10th percentile %.4f, mean %.4f;"
                  % (len(scored), np.median(a), np.percentile(a, 10), a.mean()),
                  "ink agreement: median %.4f, 10th percentile %.4f, mean %.4f."
                  % (np.median(k), np.percentile(k, 10), k.mean()),
                  "Pages with agreement below 0.99: %d; below 0.95: %d." % ((a < 0.99).sum(), (a < 0.95).sum())]
        t_ours = sum(r["seconds"] for _, r in rows)
        t_ref = sum(f.get("ref_seconds", 0) for f in results)
        lines += ["", "Time: ours %.1f s in all (one process a page), mutool %.1f s (one process a file)." % (t_ours, t_ref)]
    worst = sorted(scored, key=lambda nr: (nr[1]["ink"], nr[1]["agree"]))[:args.worst]
    lines += ["", "## Worst pages (by ink agreement)", "", "| file | page | agreement | ink | ours, mutool, difference |", "|---|---|---|---|---|"]
    lines += ["| %s | %d | %.4f | %.4f | ![](pages/%s/sbs-%d.png) |" % (n, r["page"], r["agree"], r["ink"], n, r["page"])
              for n, r in worst]
    with open(os.path.join(args.out, "report.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    doc = ["<!doctype html><meta charset=utf-8><title>corpus check</title>",
           "<style>img{max-width:32%;border:1px solid #888;vertical-align:top}</style>",
           "<pre>%s</pre>" % html.escape("\n".join(lines[:12 + len(statuses)]))]
    for n, r in worst:
        d = "pages/%s/" % n
        side_by_side(os.path.join(args.out, d), r["page"])
        doc.append("<h3>%s page %d: agreement %.4f, ink %.4f</h3>" % (html.escape(n), r["page"], r["agree"], r["ink"]))
        doc.append("<p>ours | mutool | difference</p>")
        doc.append('<img style="max-width:100%%" src="%ssbs-%d.png">' % (d, r["page"]))
    with open(os.path.join(args.out, "index.html"), "w") as f:
        f.write("\n".join(doc))
    print("\n".join(lines[:30]))


def report_only(args):
    with open(os.path.join(args.out, "results.json")) as f:
        summarise(json.load(f), args)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap)
    ap.add_argument("--out", default=None)
    ap.add_argument("--pages", type=int, default=5)
    ap.add_argument("--from", dest="start", type=int, default=1, help="first page of each file (default 1)")
    ap.add_argument("--dpi", type=float, default=72)
    ap.add_argument("--timeout", type=float, default=20)
    ap.add_argument("--rotate", type=int, default=0, help="rotation in degrees, given to both renderers")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--worst", type=int, default=40)
    ap.add_argument("--only", default=None, help="check only files whose name holds one of these texts (comma-separated)")
    ap.add_argument("--sanitizer", action="store_true")
    ap.add_argument("--no-compare", action="store_true", help="no reference renderings: each file's pages in one "
                    "process (page by page again only when that fails); implied by --sanitizer")
    ap.add_argument("--no-text", action="store_true")
    ap.add_argument("--report-only", action="store_true", help="remake the report from OUT/results.json")
    args = ap.parse_args()
    args.pgrender = os.path.join(os.path.abspath(args.build), "bin", "pgrender")
    if args.out is None:
        args.out = os.path.join(args.cache, "report-asan" if args.sanitizer else "report-alone" if args.no_compare else
                                "report-notext" if args.no_text else "report")
    args.no_compare = args.no_compare or args.sanitizer
    if args.sanitizer:
        args.timeout *= 5  # the sanitizers slow rendering down several times
    if args.report_only:
        return report_only(args)
    shutil.rmtree(os.path.join(args.out, "pages"), ignore_errors=True)
    os.makedirs(args.out, exist_ok=True)
    # A copy of the program, so that a rebuild during the run changes nothing.
    copy = os.path.join(args.out, "pgrender")
    shutil.copy2(args.pgrender, copy)
    args.pgrender = copy
    jobs = []
    for digest, size, package, path in gather.read_lines(gather.MANIFEST):
        name = gather.cached_name(package, path)
        if args.only and not any(o in name for o in args.only.split(",")):
            continue
        pdf = os.path.join(args.cache, "pdf", name)
        if not os.path.exists(pdf):
            sys.exit("diffcheck: %s is not in the cache; run gather.py first" % name)
        jobs.append((pdf, name, args))
    results = []
    with cf.ProcessPoolExecutor(args.jobs) as pool:
        for res in pool.map(check_file, jobs):
            results.append(res)
            bad = [r for r in res["results"] if r["status"] != "ok"]
            if bad:
                print("%s: %s" % (res["file"], ", ".join("p%d %s" % (r["page"], r["status"]) for r in bad)), flush=True)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    summarise(results, args)


    return 0


if __name__ == "__main__":
    sys.exit(main())
