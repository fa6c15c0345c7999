#!/usr/bin/env python3
"""Two builds' --work-harder outputs, byte for byte (standard output, standard error,
exit status), on pairs made of frequent lines one after another: runs of a few kinds of
brace-, empty- and keyword-like lines, cycled, alternating, at random or of one kind,
long enough to stack many groups over groups, between unique lines, with edits, shifts,
white space variants and files of different lengths. Line windows 0 to 9, 100, 250 and
2147483647, both orders, with and without -b.
With --letters the pairs are lines of one letter from 2 to 26 instead, of up to 6000
lines, some with lines of their own among them: the second file the first with from
1 in 200 to 1 in 4 of its lines edited, or unrelated to it.
  bench/check_frequent_runs_harder.py BEFORE AFTER [--pairs N] [--seed S] [--jobs J] [--letters]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

FREQUENT = ["}", "", "{", "  }", "    return 0;", "else", "#endif", "};", "    }", "break;"]
WINDOWS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 250, 2147483647]


def frequent_run(rng, kinds, length):
    shape = rng.randrange(5)
    if shape == 0:  # cycled: each line another kind than the one before
        start = rng.randrange(len(kinds))
        return [kinds[(start + n) % len(kinds)] for n in range(length)]
    if shape == 1:  # alternating two kinds
        a, b = rng.sample(kinds, 2) if len(kinds) > 1 else (kinds[0], kinds[0])
        return [a if n % 2 == 0 else b for n in range(length)]
    if shape == 2:  # one kind
        return [rng.choice(kinds)] * length
    if shape == 3:  # at random, never the same twice in a row
        out = []
        for _ in range(length):
            choices = [k for k in kinds if not out or k != out[-1]] or kinds
            out.append(rng.choice(choices))
        return out
    return [rng.choice(kinds) for _ in range(length)]  # at random


def white_space_variant(rng, line):
    pick = rng.randrange(4)
    return [line, " " + line, line + "\t", "\t " + line + "  "][pick]


def make_pair(rng):
    kinds = rng.sample(FREQUENT, rng.randint(2, len(FREQUENT)))
    length = rng.randint(20, rng.choice([120, 400, 1500]))
    longest = rng.choice([3, 6, 20, 40, 80, 200])
    unique_most = rng.choice([0, 1, 3])
    a = []
    while len(a) < length:
        a += frequent_run(rng, kinds, rng.randint(1, longest))
        for _ in range(rng.randint(0, unique_most)):
            a.append("line %d" % rng.randrange(4 * length))
    b = []
    rate = rng.randint(2, 60)
    ws = rng.randrange(3) == 0
    for line in a:
        r = rng.randrange(rate)
        if r != 0:
            b.append(white_space_variant(rng, line) if ws and rng.randrange(4) == 0 else line)
            continue
        kind = rng.randrange(5)
        if kind == 0:
            continue  # deleted
        if kind == 1:
            b.append("new %d" % rng.randrange(30))
        elif kind == 2:
            b += frequent_run(rng, kinds, rng.randint(1, 4))
            b.append(line)
        elif kind == 3:
            b.append(rng.choice(kinds))
        else:
            b += frequent_run(rng, kinds, rng.randint(1, longest))
    shift = rng.randrange(4)
    if shift == 1:  # more lines at the start of one file: the other is shorter
        b = frequent_run(rng, kinds, rng.randint(1, 300)) + b
    elif shift == 2:
        b = b[rng.randint(1, max(1, len(b) // 3)):]
    if rng.randrange(3) == 0:  # start and end differ: no common start or end to trim
        a = ["first A"] + a + ["last A"]
        b = ["first B"] + b + ["last B"]
    return a, b


def make_letters_pair(rng):
    letters = rng.choice([2, 3, 4, 8, 16, 26])
    own = rng.choice([0, 0, 2, 10])  # lines of their own, in a hundred
    length = rng.randint(20, rng.choice([300, 2000, 6000]))

    def line():
        if rng.randrange(100) < own:
            return "u%d" % rng.randrange(3 * length)
        return chr(97 + rng.randrange(letters))

    a = [line() for _ in range(length)]
    if rng.randrange(4) == 0:
        return a, [line() for _ in range(length + rng.randint(-20, 20))]
    rate = rng.choice([4, 20, 100, 200])
    b = []
    for kept in a:
        if rng.randrange(rate):
            b.append(kept)
            continue
        kind = rng.randrange(3)
        if kind == 1:
            b += [line(), kept]
        elif kind == 2:
            b.append(line())
    return a, b


def run(binary, args):
    p = subprocess.run([binary] + args, capture_output=True)
    return p.stdout, p.stderr, p.returncode


def check_pair(job):
    before, after, seed, directory, letters = job
    rng = random.Random(seed)
    a, b = make_letters_pair(rng) if letters else make_pair(rng)
    fa = os.path.join(directory, "a%d.txt" % seed)
    fb = os.path.join(directory, "b%d.txt" % seed)
    with open(fa, "w") as f:
        f.write("".join(l + "\n" for l in a))
    with open(fb, "w") as f:
        f.write("".join(l + "\n" for l in b))
    runs = 0
    differ = []
    for x, y in ((fa, fb), (fb, fa)):
        for window in WINDOWS:
            for ws in ([], ["-b"]):
                args = ["--work-harder"] + ws + ["--line-window=%d" % window, "--difftext", x, y]
                runs += 1
                if run(before, args) != run(after, args):
                    differ.append("seed %d, %s, window %d %s" %
                                  (seed, "a b" if x == fa else "b a", window, " ".join(ws)))
    if not differ:
        os.remove(fa)
        os.remove(fb)
    return runs, differ, len(a), len(b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--pairs", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", help="directory that keeps the pairs that differ")
    parser.add_argument("--letters", action="store_true", help="pairs of one-letter lines")
    args = parser.parse_args()
    directory = args.keep or tempfile.mkdtemp()
    os.makedirs(directory, exist_ok=True)
    jobs = [(args.before, args.after, args.seed + n, directory, args.letters)
            for n in range(args.pairs)]
    runs = 0
    differ = 0
    lines = 0
    with ThreadPoolExecutor(args.jobs) as pool:
        for r, d, na, nb in pool.map(check_pair, jobs):
            runs += r
            lines += na + nb
            for line in d:
                differ += 1
                print("differ:", line, flush=True)
    print("%d pairs (%d lines), %d runs, %d differ%s" %
          (args.pairs, lines, runs, differ, ", kept in " + directory if differ else ""))
    if not differ and not args.keep:
        os.rmdir(directory)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
