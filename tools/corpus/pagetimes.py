#!/usr/bin/env python3
"""Times every page of the corpus with pgrender beside mutool (150 dpi by default).

Each file is rendered whole by both programs in turn (pgrender first, then
mutool, both writing PNM files to a scratch folder that is emptied after each
run). A file's processor time and peak memory are the kernel's figures for the
finished process (user + system, maximum resident size); the time of each page
is what each program reports for it (pgrender's own line per page, mutool's
"-s t" line per page). Prints the totals, the processor-time ratio and the
pages with the highest ratio of page times, and writes pagetimes.json to the
cache's report folder.

Files whose processor time is more than --over times mutool's (3 by default)
are listed by ratio.

  pagetimes.py [--cache DIR] [--build build/native] [--dpi 150] [--jobs 2] [--match TEXT] [--over 3]
               [--report DIR]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402


def run(cmd, timeout):
    """Runs cmd; returns (stdout and stderr as text, wall seconds)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
    return out.decode("utf-8", "replace"), time.monotonic() - start


def timed(cmd, timeout):
    """Runs cmd under /usr/bin/time; returns (output, cpu seconds, peak MiB, wall seconds)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        out, wall = run(["/usr/bin/time", "-f", "%U %S %M", "-o", t.name, "--"] + cmd, timeout)
        fields = (open(t.name).read().strip().split("\n") or [""])[-1].split()
    try:
        cpu = float(fields[0]) + float(fields[1])
        peak = int(fields[2]) / 1024.0
    except (IndexError, ValueError):
        cpu, peak = float("nan"), float("nan")
    return out, cpu, peak, wall


def one_file(path, args):
    scratch = tempfile.mkdtemp(prefix="pagetimes-")
    try:
        ours, ocpu, opeak, owall = timed([os.path.join(args.build, "bin", "pgrender"), "-r", str(args.dpi), path,
                                          os.path.join(scratch, "p")], args.timeout)
        for f in os.listdir(scratch):
            os.unlink(os.path.join(scratch, f))
        ref, rcpu, rpeak, rwall = timed(["mutool", "draw", "-q", "-s", "t", "-r", str(args.dpi), "-c", "rgb", "-o",
                                         os.path.join(scratch, "m%d.pnm"), path], args.timeout)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    opages = {int(m.group(1)): float(m.group(2))
              for m in re.finditer(r"^page (\d+): \d+ x \d+ pixels, ([0-9.]+) ms", ours, re.M)}
    rpages = {int(m.group(1)): float(m.group(2))
              for m in re.finditer(r"^page .* (\d+) (\d+)ms$", ref, re.M)}
    return {"file": os.path.basename(path), "ours_cpu": ocpu, "ref_cpu": rcpu, "ours_peak": opeak,
            "ref_peak": rpeak, "ours_wall": owall, "ref_wall": rwall,
            "pages": {str(p): [opages.get(p), rpages.get(p)] for p in sorted(set(opages) | set(rpages))}}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap)
    ap.add_argument("--dpi", type=int, default=150)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=900)
    ap.add_argument("--match", default="")
    ap.add_argument("--over", type=float, default=3.0)
    ap.add_argument("--report", default="", help="folder of pagetimes-DPI.json (default: the cache's report-pagetimes)")
    args = ap.parse_args()
    files = corpusjob.cached_pdfs(args.cache, only=args.match)
    # Largest first, so the long ones do not end the run alone.
    files.sort(key=lambda f: -os.path.getsize(f))
    results = []
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for r in pool.map(lambda f: one_file(f, args), files):
            results.append(r)
            print("%-90s ours %7.2f s %6.1f MiB  mutool %7.2f s %6.1f MiB" %
                  (r["file"][:90], r["ours_cpu"], r["ours_peak"], r["ref_cpu"], r["ref_peak"]), flush=True)
    ocpu = sum(r["ours_cpu"] for r in results)
    rcpu = sum(r["ref_cpu"] for r in results)
    pages = []
    for r in results:
        for p, (o, m) in r["pages"].items():
            if o is not None and m is not None:
                pages.append((o / max(m, 1.0), o, m, r["file"], int(p)))
    pages.sort(reverse=True)
    print("files %d, pages timed by both %d" % (len(results), len(pages)))
    print("processor time: pgrender %.1f s, mutool %.1f s, ratio %.3f" % (ocpu, rcpu, ocpu / rcpu if rcpu else 0))
    print("page times: pgrender %.1f s, mutool %.1f s" % (sum(p[1] for p in pages) / 1000, sum(p[2] for p in pages) / 1000))
    print("peak memory above mutool's: %d files" % sum(1 for r in results if r["ours_peak"] > r["ref_peak"]))
    for r in results:
        if r["ours_peak"] > r["ref_peak"]:
            print("  %s: %.1f against %.1f MiB" % (r["file"], r["ours_peak"], r["ref_peak"]))
    slow = sorted((r for r in results if r["ref_cpu"] > 0 and r["ours_cpu"] > args.over * r["ref_cpu"]),
                  key=lambda r: -r["ours_cpu"] / r["ref_cpu"])
    print("files over %gx mutool's processor time: %d" % (args.over, len(slow)))
    for r in slow:
        print("  %5.2f  %7.2f s against %7.2f s  %s" % (r["ours_cpu"] / r["ref_cpu"], r["ours_cpu"], r["ref_cpu"],
                                                       r["file"]))
    print("highest page-time ratios (mutool's time taken as at least 1 ms):")
    for ratio, o, m, f, p in pages[:10]:
        print("  %5.2f  %8.1f ms against %6.0f ms  %s page %d" % (ratio, o, m, f, p))
    out = args.report or os.path.join(args.cache, "report-pagetimes")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "pagetimes-%d.json" % args.dpi), "w") as f:
        json.dump(results, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
