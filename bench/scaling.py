#!/usr/bin/env python3
"""How the engine's time grows with the candidate pairs inside the pairing bound.

For each size, two files of random lines over a small alphabet are written, the number of
pairs (i, j) with equal lines and |i - j| <= |nA - nB| + line window is counted, and
quorlex-cli --difftext is timed with and without --work-harder (median wall time of N runs).
The last columns give the time per pair; if they stay about level as the sizes double, the
time grows no faster than the pairs. A run of whole processes includes loading and writing,
which grow with the lines rather than the pairs, so small sizes read a little high.
"""

import argparse
import bisect
import os
import random
import statistics
import subprocess
import sys
import time


def write_lines(path, lines):
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def count_pairs(a, b, bound):
    where = {}
    for i, line in enumerate(a):
        where.setdefault(line, []).append(i)
    pairs = 0
    for j, line in enumerate(b):
        occ = where.get(line)
        if occ:
            pairs += bisect.bisect_right(occ, j + bound) - bisect.bisect_left(occ, j - bound)
    return pairs


def median_wall(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
        times.append(time.perf_counter() - start)
        if done.returncode not in (0, 1):
            sys.exit(f"{' '.join(cmd)}: exit {done.returncode}: {done.stderr.decode()}")
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "quorlex-cli"))
    parser.add_argument("--out", default=os.path.join(here, "out", "scaling"))
    parser.add_argument("--sizes", default="2000,4000,8000", help="lines of each file")
    parser.add_argument("--alphabet", type=int, default=7, help="distinct lines")
    parser.add_argument("--line-window", type=int, default=1000000)
    parser.add_argument("-n", "--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=5)
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    symbols = [f"s{k}" for k in range(args.alphabet)]
    print(f"alphabet {args.alphabet}, line window {args.line_window}, {args.runs} runs, "
          f"cli {args.cli}")
    print(f"{'lines':>8} {'pairs':>12} {'plain s':>9} {'harder s':>9} "
          f"{'plain ns/pair':>14} {'harder ns/pair':>15}")
    for n in (int(x) for x in args.sizes.split(",")):
        rng = random.Random(args.seed * 1000003 + n)
        a = [rng.choice(symbols) for _ in range(n)]
        b = [rng.choice(symbols) for _ in range(n)]
        first = os.path.join(args.out, f"s{n}_1.txt")
        second = os.path.join(args.out, f"s{n}_2.txt")
        write_lines(first, a)
        write_lines(second, b)
        pairs = count_pairs(a, b, abs(len(a) - len(b)) + args.line_window)
        base = [args.cli, f"--line-window={args.line_window}", "--difftext", first, second]
        plain = median_wall(base, args.runs)
        harder = median_wall(base[:1] + ["--work-harder"] + base[1:], args.runs)
        print(f"{n:>8} {pairs:>12} {plain:>9.3f} {harder:>9.3f} "
              f"{plain / pairs * 1e9:>14.1f} {harder / pairs * 1e9:>15.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
