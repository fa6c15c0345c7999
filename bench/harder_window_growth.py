#!/usr/bin/env python3
"""How the time of the harder search grows with the line count and the line window, on
one-letter lines from 26 letters with 1% of them changed (the shape of sweep_families.py's
tiny_alphabet), against `diff -D` and the plain search.

  taskset -c 4-7 bench/harder_window_growth.py [--lines 10000,20000,40000,80000]
        [--windows 250,2500,25000,1073741824] [-n RUNS] [--timeout S] [--cli PATH]

For each line count the two files are written under bench/out/growth/ (seeded, so the
same every run). For each window the three commands run in one interleaved loop of RUNS
rounds (the order rotated each round, output to /dev/null): `diff -D`, quorlex-cli
--difftext --line-window=W and quorlex-cli --work-harder --difftext --line-window=W.
Printed: the number of candidate pairs inside the pairing bound (equal lines at most
|nA - nB| + W apart, what the search visits at most), each command's median in ms, and
the harder search over diff and over the plain search. A command that takes longer than
the timeout is stopped and shown as "> S s" (its loop goes on without it).
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import scaling  # noqa: E402


def write_pair(n, out):
    """Lines of one letter from 26, the second file with 1% of them changed (to the next
    letter), as sweep_families.py's tiny_alphabet does it."""
    rng = random.Random(n)
    a = [bytes([97 + rng.randrange(26)]) for _ in range(n)]
    b = list(a)
    for i in rng.sample(range(n), max(1, n // 100)):
        b[i] = bytes([97 + (a[i][0] - 97 + 1) % 26])
    paths = []
    for name, lines in (("a", a), ("b", b)):
        path = os.path.join(out, "ta_%d_%s.txt" % (n, name))
        with open(path, "wb") as f:
            f.write(b"\n".join(lines) + b"\n")
        paths.append(path)
    return paths, a, b


def candidates(a, b, window):
    return scaling.count_pairs(a, b, abs(len(a) - len(b)) + window)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--lines", default="10000,20000,40000,80000")
    ap.add_argument("--windows", default="250,2500,25000,1073741824")
    ap.add_argument("-n", "--runs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--cli", default=os.path.join(REPO, "build", "bin", "quorlex-cli"))
    args = ap.parse_args()
    out = os.path.join(HERE, "out", "growth")
    os.makedirs(out, exist_ok=True)
    print("cli %s, %d rounds, timeout %g s" % (args.cli, args.runs, args.timeout))
    print("| lines | window | candidate pairs | diff -D ms | plain ms | harder ms | harder / diff | harder / plain |")
    print("|---|---|---|---|---|---|---|---|")
    for n in (int(x) for x in args.lines.split(",")):
        (fa, fb), a, b = write_pair(n, out)
        for w in (int(x) for x in args.windows.split(",")):
            cmds = [
                ["diff", "-D", "__QUORLEX__", fa, fb],
                [args.cli, "--difftext", "--line-window=%d" % w, fa, fb],
                [args.cli, "--work-harder", "--difftext", "--line-window=%d" % w, fa, fb],
            ]
            times = [[] for _ in cmds]
            late = [False] * len(cmds)
            with open(os.devnull, "wb") as null:
                for r in range(args.runs):
                    for k in range(len(cmds)):
                        i = (k + r) % len(cmds)
                        if late[i]:
                            continue
                        # A timer that stops the command, and a plain wait: a wait with a
                        # timeout polls, and its sleeps would round the times up.
                        t0 = time.perf_counter()
                        proc = subprocess.Popen(cmds[i], stdout=null, stderr=null)
                        timer = threading.Timer(args.timeout, proc.kill)
                        timer.start()
                        proc.wait()
                        elapsed = time.perf_counter() - t0
                        timer.cancel()
                        if proc.returncode < 0:
                            late[i] = True
                            continue
                        times[i].append(elapsed)
            med = [None if late[i] or not t else statistics.median(t) * 1e3 for i, t in enumerate(times)]
            show = ["> %g s" % args.timeout if m is None else "%.1f" % m for m in med]
            ratio = lambda x, y: "-" if x is None or y is None else "%.2f" % (x / y)
            print("| %d | %d | %d | %s | %s | %s | %s | %s |" % (
                n, w, candidates(a, b, w), show[0], show[1], show[2],
                ratio(med[2], med[0]), ratio(med[2], med[1])))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
