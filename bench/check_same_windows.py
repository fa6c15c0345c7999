#!/usr/bin/env python3
"""Runs two builds of quorlex-cli with a range of line windows and reports any output that
differs: standard output, standard error and exit status of --difftext (and of the listing
with the default window).

  check_same_windows.py BEFORE AFTER [--inputs DIR] [--random N] [--seed S]

On the bench inputs under DIR (bench/gen_inputs.py sets and the real pairs of
bench/real_pairs.py, where present) every window and option of OPTIONS runs; --work-harder
is left out on the sets where the harder search takes long. Then N random pairs of up to
2,500 lines, from few distinct lines among lines of their own, the second shifted by up to
900 lines and edited, run with the windows of WINDOWS, with and without -b and --refine."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

HUGE = "--line-window=2147483647"
OPTIONS = [[], ["-b"], ["--line-window=0"], ["--line-window=1"], ["--line-window=3"],
           ["--line-window=100"], ["--line-window=250"], [HUGE], ["--refine"], ["-b", "--refine"],
           ["--refine", "--line-window=0"], ["--refine", "--line-window=3"], ["--work-harder"],
           ["--work-harder", "--refine"]]
SLOW_HARDER = {"a", "e", "i", "r", "s"}  # sets on which the harder search takes seconds
WINDOWS = [0, 1, 3, 100, 250, 2147483647]
LINES = [b"", b"}", b"{", b"#endif", b"  a", b"a", b"b\t", b"c", b"x\r"]


def run(cli, args):
    p = subprocess.run([cli] + args, capture_output=True, timeout=300)
    return p.stdout, p.stderr, p.returncode


def bench_pairs(inputs):
    for c in "abceisrvt":
        first = os.path.join(inputs, c + "1.txt")
        if os.path.exists(first):
            yield c, [first, os.path.join(inputs, c + "2.txt")]
    for second in ["m_first.txt", "m_second.txt"]:
        if os.path.exists(os.path.join(inputs, second)):
            yield "m", [os.path.join(inputs, "m_pred.txt"), os.path.join(inputs, second)]
    real = os.path.join(inputs, "real")
    if os.path.isdir(real):
        for name in sorted(os.listdir(real)):
            if name.endswith(".a"):
                yield name[:-2], [os.path.join(real, name), os.path.join(real, name[:-2] + ".b")]


def random_pair(rng):
    k = rng.randint(1, len(LINES))
    share = rng.random()

    def line():
        return rng.choice(LINES[:k]) if rng.random() < share else b"u%d" % rng.randint(0, 3000)

    a = [line() for _ in range(rng.randint(0, 2500))]
    b = [line() for _ in range(rng.choice([0, 0, 5, 120, 400, 900]))] + a
    for _ in range(rng.randint(0, 40)):
        at = rng.randint(0, len(b))
        op = rng.random()
        if op < 0.4:
            b[at:at] = [line() for _ in range(rng.randint(1, 30))]
        elif op < 0.8:
            del b[at:at + rng.randint(1, 30)]
        else:
            b[at:at + 1] = [line()]
    if rng.random() < 0.3:
        a, b = b, a
    return (b"\n".join(a) + (b"\n" if rng.random() < 0.9 else b"")), b"\n".join(b) + b"\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--inputs", default=os.path.join(os.path.dirname(__file__), "out", "inputs"))
    ap.add_argument("--random", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    runs = differ = 0

    def check(what, cli_args):
        nonlocal runs, differ
        runs += 1
        if run(args.before, cli_args) != run(args.after, cli_args):
            differ += 1
            print("differs:", what, " ".join(cli_args))

    for name, files in bench_pairs(args.inputs):
        for opts in OPTIONS:
            if "--work-harder" in opts and name in SLOW_HARDER:
                continue
            check(name, ["--difftext"] + opts + files)
            if opts in ([], ["--refine"]):
                check(name, opts + files)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as d:
        files = [os.path.join(d, "first"), os.path.join(d, "second")]
        for n in range(args.random):
            for path, data in zip(files, random_pair(rng)):
                with open(path, "wb") as f:
                    f.write(data)
            for w in WINDOWS:
                for extra in [[], ["-b"], ["--refine"]]:
                    check("random pair %d (seed %d)" % (n, args.seed),
                          ["--difftext", "--line-window=%d" % w] + extra + files)
    print("%d runs, %d differ" % (runs, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
