#!/usr/bin/env python3
"""PostScript sweep over the whole real-document corpus: pgps prints every page of every
file at level codes 2 and 3 (and, on an even spread of --sample files, at 1, 1sep, 2sep and
3sep), on A4 sheets as a print job does (pages centred, turned and shrunk); each job must
end without a crash, a sanitizer report or a hang, and gs -dSAFER must run it to the end on
the null device without an error. Meant for the sanitizer build (the default,
build/asan: first `scripts/build.sh asan pgps pgrender`).

A job is one process a file and level code; only a job that crashes, reports or hangs is
run again page by page to find its pages (at most --rerun pages, stopping after five bad
ones). A gs error is placed on the page whose %%Page: comment precedes the file position
gs reports. With --compare N, the first --compare-pages pages of N files are printed one
by one at level 2 on sheets of their own size, drawn by gs at --dpi (anti-aliased, image
interpolation) and compared with pgrender's page with the corpus agreement measure of
diffcheck.py (one-pixel blur, 16 levels).

The run is resumable: each job's result is kept in OUT/jobs/ with a stamp of the pgps
program, and a later run with the same program does only the jobs not yet done (--fresh
starts over). The jobs of failures are kept in OUT/keep/ (the PostScript gs stopped on).
The report: OUT/report.md and OUT/results.json.

  /usr/bin/python3 tools/corpus/pssweep.py [--build build/asan] [--levels 2,3]
      [--sample-levels 1,1sep,2sep,3sep] [--sample 40] [--compare 60] [--jobs 3]
      [--only TEXT] [--files N] [--out DIR] [--fresh] [--report-only]
"""
import argparse
import bisect
import concurrent.futures as cf
import hashlib
import json
import os
import re
import shutil
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402
import diffcheck  # noqa: E402
import gather  # noqa: E402

GS = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"]
GS_ERROR = re.compile(r"^Error: (/\S+) in (.*)$", re.M)
GS_POSITION = re.compile(r"^Current file position is (\d+)", re.M)
REFUSED = re.compile(r"^pgps: page (\d+) could not be printed: (.*)$", re.M)
PAGES = re.compile(r"^pgps: (\d+) page\(s\)", re.M)


def stamp(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def pgps_status(rc, err):
    """What one pgps run came to: ok, refused (open), crash, sanitizer, hang or exit N."""
    if rc == "timeout":
        return "hang"
    if rc == "cannot run":
        return "cannot run"
    if diffcheck.SANITIZER.search(err):
        return "sanitizer"
    if rc < 0:
        return "crash (signal %d)" % -rc
    if rc == 1:
        return "refused (open)"
    if rc not in (0, 4):  # 4: some pages could not be printed (listed with their reasons)
        return "exit %d" % rc
    return "ok"


def page_offsets(ps):
    """The byte offsets of the %%Page: comments of a job."""
    offsets = []
    with open(ps, "rb") as f:
        pos = 0
        for line in f:
            if line.startswith(b"%%Page:"):
                offsets.append(pos)
            pos += len(line)
    return offsets


def gs_check(ps, timeout, env):
    """Runs a job through gs -dSAFER on the null device: None when it ends clean, else
    {"error", "page", "text"} (page 0: before the first page)."""
    rc, out, err, secs = diffcheck.run(GS + ["-sDEVICE=nullpage", ps], timeout, env)
    text = (out + err).strip()
    if rc == 0 and not text:
        return None, secs
    m = GS_ERROR.search(text)
    error = "%s in %s" % (m.group(1), m.group(2).strip()[:80]) if m else (
        "timeout" if rc == "timeout" else "exit %s" % rc if rc != 0 else "output")
    page = None
    pm = GS_POSITION.search(text)
    if pm:
        page = bisect.bisect_right(page_offsets(ps), int(pm.group(1)))
    return {"error": error, "page": page, "text": text[:1500]}, secs


def sweep_job(job):
    """One file at one level code: the whole file in one pgps process, then gs."""
    pdf, name, level, args = job
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    size_pages = args.page_counts.get(name) or 1
    res = {"file": name, "level": level, "stamp": args.stamp}
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        ps = os.path.join(tmp, "job.ps")
        rc, out, err, secs = diffcheck.run([args.pgps, "-level", level, pdf, ps],
                                           args.timeout * (10 + size_pages), env)
        res["pgps_seconds"] = round(secs, 2)
        res["status"] = pgps_status(rc, err)
        m = PAGES.search(err)
        res["pages"] = int(m.group(1)) if m else args.page_counts.get(name)
        res["refused_pages"] = [[int(p), why] for p, why in REFUSED.findall(err)][:50]
        if res["status"] not in ("ok", "refused (open)"):
            res["stderr"] = err[-4000:]
            res["bad_pages"] = find_bad_pages(pdf, level, args, env, tmp)
            return res
        if res["status"] != "ok" or not os.path.exists(ps):
            return res
        res["ps_bytes"] = os.path.getsize(ps)
        g, gsecs = gs_check(ps, args.gs_timeout * (10 + (res["pages"] or 1)), None)
        res["gs_seconds"] = round(gsecs, 2)
        if g:
            res["gs"] = g
            keep = os.path.join(args.out, "keep", "%s.%s.ps" % (name, level))
            os.makedirs(os.path.dirname(keep), exist_ok=True)
            shutil.move(ps, keep)
            res["kept"] = keep
    return res


def find_bad_pages(pdf, level, args, env, tmp):
    """The pages whose own job crashes, reports or hangs (page by page, bounded)."""
    bad = []
    total = args.page_counts.get(os.path.basename(pdf)) or args.rerun
    for p in range(1, min(total, args.rerun) + 1):
        ps = os.path.join(tmp, "page.ps")
        rc, _, err, _ = diffcheck.run([args.pgps, "-level", level, "-f", str(p), "-l", str(p), pdf, ps],
                                      args.timeout * 10, env)
        st = pgps_status(rc, err)
        if st not in ("ok", "refused (open)"):
            bad.append({"page": p, "status": st, "stderr": err[-3000:]})
            if len(bad) >= 5:
                break
    return bad


def compare_job(job):
    """Level-2 jobs of single pages on sheets of their own size, drawn by gs, against pgrender."""
    pdf, name, args = job
    rows = []
    pages = min(args.compare_pages, args.page_counts.get(name) or 0)
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        for p in range(1, pages + 1):
            ps = os.path.join(tmp, "p.ps")
            row = {"file": name, "page": p}
            rc, _, err, _ = diffcheck.run([args.pgps, "-level", "2", "-paper", "page", "-f", str(p), "-l", str(p),
                                           pdf, ps], args.timeout * 10)
            if rc != 0:
                row["fail"] = "pgps: " + err.strip()[-200:]
                rows.append(row)
                continue
            g = os.path.join(tmp, "g.png")
            rc, out, err, _ = diffcheck.run(GS + ["-sDEVICE=png16m", "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4",
                                                  "-dDOINTERPOLATE", "-r%g" % args.dpi, "-sOutputFile=" + g, ps],
                                            args.gs_timeout * 10)
            prefix = os.path.join(tmp, "r")
            diffcheck.run([args.pgrender, "-r", "%g" % args.dpi, "-png", "-f", str(p), "-l", str(p), pdf, prefix],
                          args.timeout * 10)
            r = prefix + "-%d.png" % p
            if not os.path.exists(g) or not os.path.exists(r):
                row["fail"] = "no picture: " + (out + err).strip()[:200]
            else:
                whole, inked, _ = diffcheck.agreement(diffcheck.load(r), diffcheck.load(g))
                row["agree"], row["ink"] = round(whole, 4), round(inked, 4)
            for f in (g, r):
                if os.path.exists(f):
                    os.remove(f)
            rows.append(row)
    return rows


def summarise(jobs, compared, args):
    levels = sorted({j["level"] for j in jobs}, key=lambda lv: (lv[0], len(lv)))
    files = {j["file"] for j in jobs}
    lines = ["# PostScript sweep: pgps (%s) and gs -dSAFER over the corpus" % args.build, "",
             "%d files; program stamp %s." % (len(files), args.stamp), "",
             "| level | files | pages | ok | refused (open) | pages refused | crashes | sanitizer | hangs | other "
             "| gs errors | pgps s | gs s |", "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for lv in levels:
        js = [j for j in jobs if j["level"] == lv]
        st = [j["status"] for j in js]
        lines.append("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.0f | %.0f |" % (
            lv, len(js), sum(j.get("pages") or 0 for j in js if j["status"] == "ok"), st.count("ok"),
            st.count("refused (open)"), sum(len(j.get("refused_pages", [])) for j in js),
            sum(1 for s in st if s.startswith("crash")), st.count("sanitizer"), st.count("hang"),
            sum(1 for s in st if s.startswith("exit") or s == "cannot run"),
            sum(1 for j in js if j.get("gs")), sum(j.get("pgps_seconds", 0) for j in js),
            sum(j.get("gs_seconds", 0) for j in js)))
    bad = [j for j in jobs if j["status"] not in ("ok", "refused (open)")]
    lines += ["", "## Crashes, sanitizer reports, hangs (%d jobs)" % len(bad), ""]
    for j in bad:
        lines.append("- %s level %s: %s; pages %s" % (j["file"], j["level"], j["status"], ", ".join(
            "%d (%s)" % (b["page"], b["status"]) for b in j.get("bad_pages", [])) or "not found alone"))
        lines.append("  `%s`" % j.get("stderr", "").strip().replace("\n", " | ")[-600:])
    gs_bad = [j for j in jobs if j.get("gs")]
    lines += ["", "## gs errors (%d jobs)" % len(gs_bad), ""]
    for j in gs_bad:
        lines.append("- %s level %s page %s: %s" % (j["file"], j["level"], j["gs"]["page"], j["gs"]["error"]))
    opened = [j for j in jobs if j["status"] == "refused (open)"]
    lines += ["", "## Files that do not open (%d jobs)" % len(opened), ""]
    lines += sorted({"- %s" % j["file"] for j in opened})
    refused = [(j["file"], j["level"], p, why) for j in jobs for p, why in j.get("refused_pages", [])]
    lines += ["", "## Pages printed with a reason instead of their content (%d)" % len(refused), ""]
    lines += ["- %s level %s page %d: %s" % r for r in refused[:200]]
    if compared:
        scored = [r for r in compared if "agree" in r]
        lines += ["", "## gs's rendering of level-2 pages against pgrender at %g dpi" % args.dpi, ""]
        if scored:
            a = np.array([r["agree"] for r in scored])
            k = np.array([r["ink"] for r in scored])
            lines += ["%d pages of %d files: agreement median %.4f, 10th percentile %.4f; ink median %.4f, "
                      "10th percentile %.4f; below 0.95: %d, below 0.9: %d." % (
                          len(scored), len({r["file"] for r in scored}), np.median(a), np.percentile(a, 10),
                          np.median(k), np.percentile(k, 10), (a < 0.95).sum(), (a < 0.9).sum()), "",
                      "Lowest pages:", ""]
            lines += ["- %s page %d: %.4f (ink %.4f)" % (r["file"], r["page"], r["agree"], r["ink"])
                      for r in sorted(scored, key=lambda r: r["agree"])[:15]]
        failed = [r for r in compared if "fail" in r]
        lines += ["", "Pages not compared: %d" % len(failed)]
        lines += ["- %s page %d: %s" % (r["file"], r["page"], r["fail"]) for r in failed[:30]]
    with open(os.path.join(args.out, "report.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"jobs": jobs, "compared": compared}, f, indent=1)
    print("\n".join(lines[:8 + len(levels)]))
    print("report: %s" % os.path.join(args.out, "report.md"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap, build="asan")
    ap.add_argument("--out", default=None)
    ap.add_argument("--levels", default="2,3")
    ap.add_argument("--sample-levels", default="1,1sep,2sep,3sep")
    ap.add_argument("--sample", type=int, default=40, help="files (an even spread) also printed at --sample-levels")
    ap.add_argument("--compare", type=int, default=0, help="files (an even spread) whose first pages are compared")
    ap.add_argument("--compare-pages", type=int, default=3)
    ap.add_argument("--dpi", type=float, default=72)
    ap.add_argument("--timeout", type=float, default=20, help="seconds a page for pgps (whole jobs: ten pages more)")
    ap.add_argument("--gs-timeout", type=float, default=20, help="seconds a page for gs")
    ap.add_argument("--rerun", type=int, default=200, help="pages a failed job is searched page by page")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--files", type=int, default=0, help="only an even spread of this many files")
    ap.add_argument("--only", default=None, help="only files whose name holds one of these texts (comma-separated)")
    ap.add_argument("--fresh", action="store_true", help="forget the results of earlier runs")
    ap.add_argument("--report-only", action="store_true")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    if args.out is None:
        args.out = os.path.join(args.cache, "report-pssweep-" + os.path.basename(args.build))
    done_dir = os.path.join(args.out, "jobs")
    if args.fresh:
        shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(done_dir, exist_ok=True)
    # Copies of the programs, so that a rebuild during the run changes nothing.
    for prog in ("pgps", "pgrender"):
        src = os.path.join(args.build, "bin", prog)
        if not args.report_only and os.path.exists(src):
            shutil.copy2(src, os.path.join(args.out, prog))
        setattr(args, prog, os.path.join(args.out, prog))
    args.stamp = stamp(args.pgps)
    args.tmp = os.path.join(args.out, "tmp")
    shutil.rmtree(args.tmp, ignore_errors=True)
    os.makedirs(args.tmp)

    names = []
    for _, _, package, path in gather.read_lines(gather.MANIFEST):
        name = gather.cached_name(package, path)
        if args.only and not any(o in name for o in args.only.split(",")):
            continue
        if not os.path.exists(os.path.join(args.cache, "pdf", name)):
            sys.exit("pssweep: %s is not in the cache; run gather.py first" % name)
        names.append(name)
    if args.files:
        names = names[::max(1, len(names) // args.files)][:args.files]
    counts_file = os.path.join(args.cache, "page-counts.json")
    counts = json.load(open(counts_file)) if os.path.exists(counts_file) else {}
    for n in names:
        if n not in counts:
            counts[n] = diffcheck.page_count(os.path.join(args.cache, "pdf", n))
    with open(counts_file, "w") as f:
        json.dump(counts, f, indent=0)
    args.page_counts = counts
    sampled = set(names[::max(1, len(names) // args.sample)][:args.sample]) if args.sample else set()
    levels = args.levels.split(",")
    wanted = [(n, lv) for n in names for lv in levels]
    wanted += [(n, lv) for n in sorted(sampled) for lv in args.sample_levels.split(",") if lv and lv not in levels]

    def result_path(n, lv):
        return os.path.join(done_dir, "%s.%s.json" % (n, lv))

    results = {}
    for n, lv in wanted:
        try:
            with open(result_path(n, lv)) as f:
                r = json.load(f)
            if r.get("stamp") == args.stamp or args.report_only:
                results[(n, lv)] = r
        except (OSError, ValueError):
            pass
    todo = [(n, lv) for n, lv in wanted if (n, lv) not in results]
    if args.report_only:
        todo = []
    # Long files first, so that the last jobs are short ones.
    todo.sort(key=lambda nl: -(counts.get(nl[0]) or 1))
    print("pssweep: %d jobs, %d done before, %d to run" % (len(wanted), len(wanted) - len(todo), len(todo)), flush=True)
    t0 = time.monotonic()
    with cf.ProcessPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(sweep_job, (os.path.join(args.cache, "pdf", n), n, lv, args)) for n, lv in todo]
        for i, fut in enumerate(cf.as_completed(futures)):
            r = fut.result()
            with open(result_path(r["file"], r["level"]) + ".tmp", "w") as f:
                json.dump(r, f, indent=1)
            os.replace(result_path(r["file"], r["level"]) + ".tmp", result_path(r["file"], r["level"]))
            results[(r["file"], r["level"])] = r
            if r["status"] != "ok" or r.get("gs"):
                print("%s %s: %s%s" % (r["file"], r["level"], r["status"],
                                       "; gs page %s: %s" % (r["gs"]["page"], r["gs"]["error"]) if r.get("gs") else ""),
                      flush=True)
            if (i + 1) % 50 == 0:
                print("pssweep: %d of %d jobs, %.0f s" % (i + 1, len(todo), time.monotonic() - t0), flush=True)
    compared = []
    compare_file = os.path.join(args.out, "compared.json")
    if args.compare:
        previous = json.load(open(compare_file)) if os.path.exists(compare_file) else {}
        if previous.get("stamp") == args.stamp and previous.get("files") == args.compare and not args.report_only:
            compared = previous["rows"]
        elif args.report_only:
            compared = previous.get("rows", [])
        else:
            chosen = names[::max(1, len(names) // args.compare)][:args.compare]
            with cf.ProcessPoolExecutor(args.jobs) as pool:
                for rows in pool.map(compare_job, [(os.path.join(args.cache, "pdf", n), n, args) for n in chosen]):
                    compared += rows
            with open(compare_file, "w") as f:
                json.dump({"stamp": args.stamp, "files": args.compare, "rows": compared}, f, indent=1)
    shutil.rmtree(args.tmp, ignore_errors=True)
    summarise([results[k] for k in wanted if k in results], compared, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
