#!/usr/bin/env python3
"""Small and mid-sized comparisons, where fixed costs (start-up, fresh memory, the output
buffer) are much of the time: two builds of quorlex-cli and GNU diff on the first N lines of
a real pair, for several N, one process a run.

  bench/small_pairs.py --before OLD/quorlex-cli [--cli NEW/quorlex-cli] [-n RUNS]
                       [--pair DIR/NAME] [--lines 300,600,...] [--flags "--refine --difftext"]

The pair is DIR/NAME.a and DIR/NAME.b (default bench/out/inputs/real/imgui-1, written by
bench/real_pairs.py); its first N lines of each file go to OUT/inputs/small/. Each round
runs every command on every size once, the order rotated from round to round, after one
warm-up round. Per size it prints the median wall time of each command, its ratio to the
old build's and to diff's (`diff -D __QUORLEX__`), the mean CPU time (user + system) and
the median count of minor page faults (from wait4). Output goes to /dev/null. Pin it to
the CPUs you were given (taskset -c ...).
"""

import argparse
import os
import shlex
import statistics
import sys
import time


def run_once(argv, devnull):
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit("%s: exit status %d" % (" ".join(argv), code))
    return wall * 1000, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_minflt


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--before", required=True)
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "quorlex-cli"))
    ap.add_argument("-n", "--runs", type=int, default=100)
    ap.add_argument("--pair", default=os.path.join(here, "out", "inputs", "real", "imgui-1"))
    ap.add_argument("--lines", default="300,600,1100,1500,3300,5000,0",
                    help="line counts to cut the pair to; 0 for the whole files")
    ap.add_argument("--flags", default="--refine --difftext")
    ap.add_argument("--out", default=os.path.join(here, "out"))
    args = ap.parse_args()

    work = os.path.join(args.out, "inputs", "small")
    os.makedirs(work, exist_ok=True)
    name = os.path.basename(args.pair)
    sizes = [int(x) for x in args.lines.split(",") if x != ""]
    pairs = []
    for n in sizes:
        files = []
        for side in ("a", "b"):
            with open("%s.%s" % (args.pair, side), "rb") as f:
                lines = f.read().split(b"\n")
            text = b"\n".join(lines[:n]) + b"\n" if n else b"\n".join(lines)
            path = os.path.join(work, "%s-%s.%s" % (name, n or "all", side))
            with open(path, "wb") as f:
                f.write(text)
            files.append(path)
        pairs.append((n, files, os.path.getsize(files[0])))

    flags = shlex.split(args.flags)
    cmds = [("before", [os.path.abspath(args.before)] + flags),
            ("after", [os.path.abspath(args.cli)] + flags),
            ("diff", ["/usr/bin/diff", "-D", "__QUORLEX__"])]
    devnull = os.open(os.devnull, os.O_WRONLY)
    results = {(n, c): [] for n, _, _ in pairs for c, _ in cmds}
    jobs = [(n, files, c, argv) for n, files, _ in pairs for c, argv in cmds]
    for r in range(args.runs + 1):
        k = r % len(jobs)
        for n, files, c, argv in jobs[k:] + jobs[:k]:
            got = run_once(argv + files, devnull)
            if r:
                results[(n, c)].append(got)

    print("%s, first N lines of %s; %d rounds; flags %s" % (name, args.pair, args.runs, args.flags))
    print("%-6s %9s  %-7s %9s %7s %7s %8s %6s" %
          ("lines", "bytes a", "cmd", "wall ms", "/before", "/diff", "cpu ms", "faults"))
    for n, _, size in pairs:
        med = {c: statistics.median(w for w, _, _ in results[(n, c)]) for c, _ in cmds}
        for c, _ in cmds:
            runs = results[(n, c)]
            print("%-6s %9d  %-7s %9.3f %7.3f %7.3f %8.3f %6d" %
                  (n or "all", size, c, med[c], med[c] / med["before"], med[c] / med["diff"],
                   statistics.mean(u for _, u, _ in runs),
                   statistics.median(f for _, _, f in runs)))


if __name__ == "__main__":
    main()
