#!/usr/bin/env python3
"""Times several commands in one interleaved loop and prints each one's median, least
time and ratio of medians to the first command's: for a build against GNU diff and
other builds at the same moment of a noisy machine.

  bench/interleave_runs.py RUNS FIRST SECOND -- COMMAND ;; COMMAND ...

In each COMMAND the words A and B stand for FIRST and SECOND. Each round runs every
command once, output to /dev/null, the order rotated from round to round. Example:

  taskset -c 4-7 bench/interleave_runs.py 50 b1.txt b2.txt -- diff -D __QUORLEX__ A B ';;' \\
      OLD/quorlex-cli --difftext A B ';;' build/bin/quorlex-cli --difftext A B
"""

import os
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        sys.exit(__doc__)
    runs, first, second = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    commands = [c.split() for c in " ".join(sys.argv[5:]).split(";;")]
    commands = [[first if w == "A" else second if w == "B" else w for w in c]
                for c in commands if c]
    times = [[] for _ in commands]
    with open(os.devnull, "wb") as null:
        for r in range(runs):
            for k in range(len(commands)):
                i = (k + r) % len(commands)
                start = time.perf_counter()
                subprocess.run(commands[i], stdout=null, stderr=null)
                times[i].append(time.perf_counter() - start)
    base = statistics.median(times[0])
    for command, t in zip(commands, times):
        median = statistics.median(t)
        print("%8.2f ms  least %8.2f  ratio %.3f  %s"
              % (median * 1000, min(t) * 1000, median / base, " ".join(command)))


if __name__ == "__main__":
    main()
