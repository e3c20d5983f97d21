#!/usr/bin/env python3
"""Speed and memory of pgrender against mutool on real documents, in the same run.

For the largest file of each corpus package (its first --pages pages), tools/bench/pair_time.py runs
pgrender and mutool in turn (A B A B ...), both rendering at --dpi (150) into PNM
files in a scratch folder, and reports the median processor time, wall time and
peak memory of each. The table at the end (markdown) is what docs/measurements.md shows.

  bench.py [--build build/native] [--pages 10] [--runs 3] [--dpi 150]
"""
import argparse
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


def documents(cache):
    largest = {}
    for digest, size, package, path in gather.read_lines(gather.MANIFEST):
        if package not in largest or int(size) > largest[package][0]:
            largest[package] = (int(size), gather.cached_name(package, path))
    return [os.path.join(cache, "pdf", largest[p][1]) for p in sorted(largest)]


def page_count(pdf):
    out = subprocess.run(["mutool", "show", pdf, "trailer/Root/Pages/Count"], capture_output=True, text=True).stdout
    try:
        return int(out.split()[0])
    except (ValueError, IndexError):
        return 1


def medians(text):
    fig = {}
    for line in text.splitlines():
        m = re.match(r"^(A|B) (cpu s|wall s|peak MiB)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", line)
        if m:
            fig[(m.group(1), m.group(2))] = float(m.group(4))
        m = re.match(r"^(A|B) exit (\S+) \((\d+) of (\d+)\)", line)
        if m:
            fig[(m.group(1), "exit")] = m.group(2)
    return fig


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap)
    ap.add_argument("--pages", type=int, default=10)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--dpi", default="150")
    args = ap.parse_args()
    pgrender = os.path.join(os.path.abspath(args.build), "bin", "pgrender")
    load_start = os.getloadavg()[0]
    rows, total = [], {"pages": 0, "A": 0.0, "B": 0.0, "Aw": 0.0, "Bw": 0.0}
    with tempfile.TemporaryDirectory() as scratch:
        for pdf in documents(args.cache):
            n = min(args.pages, page_count(pdf))
            a = [pgrender, "-r", args.dpi, "-f", "1", "-l", str(n), pdf, os.path.join(scratch, "a")]
            b = "mutool draw -q -r %s -c rgb -o %s %s 1-%d" % (args.dpi, os.path.join(scratch, "b-%d.pnm"), pdf, n)
            out = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "bench", "pair_time.py"), "-n", str(args.runs), "--timeout", "900", "--vs", b, "--"] + a,
                                 capture_output=True, text=True).stdout
            f = medians(out)
            if ("A", "cpu s") not in f or ("B", "cpu s") not in f:
                print("bench: no figures for %s\n%s" % (pdf, out), file=sys.stderr)
                continue
            name = os.path.basename(pdf).split("__")[0] + ": " + os.path.basename(pdf).split("_")[-1]
            rows.append((name, n, f))
            total["pages"] += n
            total["A"] += f[("A", "cpu s")]
            total["B"] += f[("B", "cpu s")]
            total["Aw"] += f[("A", "wall s")]
            total["Bw"] += f[("B", "wall s")]
            print("%s: %d pages, pgrender %.2f s %.1f MiB (exit %s), mutool %.2f s %.1f MiB (exit %s)"
                  % (name, n, f[("A", "cpu s")], f[("A", "peak MiB")], f.get(("A", "exit")),
                     f[("B", "cpu s")], f[("B", "peak MiB")], f.get(("B", "exit"))), flush=True)
    print()
    print("| document | pages | pgrender pages/s | mutool pages/s | pgrender peak MiB | mutool peak MiB |")
    print("|---|---|---|---|---|---|")
    for name, n, f in rows:
        print("| %s | %d | %.1f | %.1f | %.1f | %.1f |" % (name, n, n / max(f[("A", "cpu s")], 1e-3),
                                                         n / max(f[("B", "cpu s")], 1e-3),
                                                         f[("A", "peak MiB")], f[("B", "peak MiB")]))
    if total["pages"]:
        print("| all | %d | %.1f | %.1f | max %.1f | max %.1f |" % (
            total["pages"], total["pages"] / max(total["A"], 1e-3), total["pages"] / max(total["B"], 1e-3),
            max(f[("A", "peak MiB")] for _, _, f in rows), max(f[("B", "peak MiB")] for _, _, f in rows)))
        print("\nPages per second from the median processor time (user + system) of %d runs at %s dpi; "
              "wall time in all: pgrender %.1f s, mutool %.1f s; machine load (1-minute average) %.0f at the "
              "start, %.0f at the end." % (args.runs, args.dpi, total["Aw"], total["Bw"], load_start,
                                           os.getloadavg()[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
