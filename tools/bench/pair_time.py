#!/usr/bin/env python3
"""Times a command as a whole process, alone or paired with a second one.

  pair_time.py [-n RUNS] [--warmup N] [--timeout SECONDS] [--vs 'COMMAND B'] -- COMMAND A ...

Each run's user and system seconds and peak resident memory are /usr/bin/time's
(the kernel's accounting of the finished child: started from the small time
program, its peak does not include this script's own memory); wall seconds
come from a monotonic clock around it. With --vs the two commands run in turn (A B A B
...), so a drift of the machine's speed touches both alike, and the A/B ratios
are taken pair by pair. Standard input is empty and output is thrown away.
Figures are printed as min, median and max: quote the median.
"""
import argparse
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIELDS = (("user s", "user"), ("sys s", "sys"), ("cpu s", "cpu"), ("wall s", "wall"), ("peak MiB", "peak"))


def run_once(cmd, deadline, report):
    start = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M %x", "-o", report, "--"] + cmd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        proc.wait(timeout=max(deadline - start, 0.001))
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    wall = time.monotonic() - start
    try:
        with open(report) as f:
            last = f.read().split("\n")
        fields = [line for line in last if line.strip()][-1].split()
        user, system, peak_kib, code = float(fields[0]), float(fields[1]), float(fields[2]), fields[3]
    except (OSError, IndexError, ValueError):
        return {"user": 0.0, "sys": 0.0, "cpu": 0.0, "wall": wall, "peak": 0.0, "exit": "killed"}
    return {"user": user, "sys": system, "cpu": user + system, "wall": wall, "peak": peak_kib / 1024.0,
            "exit": code}


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-n", type=int, default=5, help="counted runs of each command (default 5)")
    ap.add_argument("--warmup", type=int, default=1, help="runs of each command before counting (default 1)")
    ap.add_argument("--timeout", type=float, default=100, help="bound on the whole call in seconds (default 100)")
    ap.add_argument("--vs", help="the second command, split as a shell splits words")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    a = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not a:
        ap.error("no command")
    cmds = {"A": a}
    if args.vs:
        cmds["B"] = shlex.split(args.vs)
    deadline = time.monotonic() + args.timeout
    runs = {k: [] for k in cmds}
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "time")
        for _ in range(max(args.warmup, 0)):
            for cmd in cmds.values():
                run_once(cmd, deadline, report)
        for _ in range(max(args.n, 1)):
            if time.monotonic() >= deadline:
                break
            for key, cmd in cmds.items():
                runs[key].append(run_once(cmd, deadline, report))
    for key, cmd in cmds.items():
        print("%s = %s" % (key, shlex.join(cmd)))
    for key in cmds:
        exits = [r["exit"] for r in runs[key]]
        common = max(set(exits), key=exits.count) if exits else "none"
        print("%s exit %s (%d of %d)" % (key, common, exits.count(common), len(exits)))
    print("%-16s %11s %11s %11s   load %.1f" % ("", "min", "median", "max", os.getloadavg()[0]))
    for key in cmds:
        if not runs[key]:
            continue
        for label, field in FIELDS:
            print("%s %-14s %11.3f %11.3f %11.3f" % ((key, label) + spread([r[field] for r in runs[key]])))
    if "B" in cmds:
        pairs = list(zip(runs["A"], runs["B"]))
        for label, field in (("cpu", "cpu"), ("wall", "wall"), ("peak", "peak")):
            ratios = [x[field] / y[field] for x, y in pairs if y[field] > 0]
            if ratios:
                print("A/B %-12s %11.4f %11.4f %11.4f" % ((label,) + spread(ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
