#!/usr/bin/env python3
"""Runs two builds of quorlex-cli on the same inputs and reports any output that differs:
standard output, standard error, exit status and the file -o writes.

  check_same_outputs.py BEFORE AFTER [--triples N] [--seed S] [--inputs DIR]

Random triples and pairs are made of few distinct lines (so that the files share much),
with marker-like lines, lines starting with byte 1, CR LF ends, blanks, NUL bytes and
files without a last line end. --inputs DIR adds m_pred.txt, m_first.txt, m_second.txt
from a bench run. --runs N adds N pairs of long runs of one line with a few other lines
(some in one file only, some a few lines apart), compared with and without
--work-harder, -b, at line windows 0 to 9, 100, 250 and 2147483647, in both orders.
--large N adds N merges of about 150,000 lines a file, mostly distinct lines with the
marker-like ones among them and edits of both files (some at the same places), large
enough for the listing of a merge to be built in parts; with -o, -b, --work-harder.
--pairs adds the two-file inputs of a bench run in --inputs DIR (a1.txt and a2.txt, and
so on), in every two-file mode with every flag, both ways round."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

LINES = [b"a", b"b", b"c", b"  a", b"a  ", b"\tb", b"", b"#ifdef __QUORLEX__",
         b"#ifndef __QUORLEX__", b"#else /* __QUORLEX__ */", b"#endif /* __QUORLEX__ */",
         b"#endif /* not __QUORLEX__ */", b"\x01x", b"\x01", b"d\r", b"e f", b"x\x00y"]

MODES = [["--codes"], ["--listing"], ["--result"], ["--info"], ["--result", "--conflict-markers"],
         ["--listing", "--color=always"]]
FLAGS = [[], ["-b"], ["--work-harder"], ["--refine"], ["-b", "--work-harder"]]


def random_file(rng, base):
    if base is None or rng.random() < 0.1:
        lines = [rng.choice(LINES) for _ in range(rng.randint(0, 30))]
    else:
        lines = list(base)
        for _ in range(rng.randint(0, 6)):
            at = rng.randint(0, len(lines))
            op = rng.random()
            if op < 0.4:
                lines[at:at] = [rng.choice(LINES) for _ in range(rng.randint(1, 4))]
            elif op < 0.7:
                del lines[at:at + rng.randint(1, 4)]
            else:
                lines[at:at + rng.randint(1, 3)] = [rng.choice(LINES)
                                                    for _ in range(rng.randint(1, 3))]
    return lines


def encode(rng, lines):
    end = b"\r\n" if rng.random() < 0.2 else b"\n"
    data = end.join(lines)
    if lines and rng.random() < 0.85:
        data += end
    return data


RUN_WINDOWS = [str(w) for w in list(range(10)) + [100, 250, 2147483647]]


def runs_pair(rng):
    """Two files of long runs of one line with a few other lines among them."""
    run = rng.choice([b"}", b"", b"  }"])
    others = [b"x%d" % n for n in range(rng.randint(1, 6))]
    rate = rng.randint(5, 400)
    sides = []
    for _ in range(2):
        lines = []
        for _ in range(rng.randint(0, 1500)):
            lines.append(rng.choice(others) if rng.randint(1, rate) == 1 else run)
        sides.append(lines)
    # Markers both files have, the second file's a few lines off the first's.
    for m in range(rng.randint(0, 4)):
        at = rng.randint(0, len(sides[0]))
        sides[0][at:at] = [b"marker %d" % m]
        at = max(0, min(len(sides[1]), at + rng.randint(-4, 15)))
        sides[1][at:at] = [b"marker %d" % m]
    return sides


def edit_lines(rng, lines, pool, every):
    """The lines with about one in `every` edited: one to three lines of pool inserted
    before it, replaced by one of pool, or deleted."""
    out = []
    for line in lines:
        op = rng.randint(1, every)
        if op == 1:
            out.extend(rng.choice(pool) for _ in range(rng.randint(1, 3)))
            out.append(line)
        elif op == 2:
            out.append(rng.choice(pool))
        elif op != 3:
            out.append(line)
    return out


def large_triple(rng):
    """A predecessor of about 150,000 lines and two files edited from it."""
    pred = [rng.choice(LINES) if rng.random() < 0.2 else b"line %d" % rng.randint(0, 90000)
            for _ in range(rng.randint(140000, 160000))]
    every = rng.choice([30, 200, 3000])
    shared = rng.random() < 0.3  # both files edited alike at the same places

    seed = rng.random()
    return [pred, edit_lines(random.Random(seed), pred, LINES, every),
            edit_lines(random.Random(seed if shared else rng.random()), pred, LINES, every)]


def run(binary, args, workdir):
    out_file = os.path.join(workdir, "out.txt")
    if os.path.exists(out_file):
        os.unlink(out_file)
    p = subprocess.run([binary] + args, capture_output=True, cwd=workdir)
    if p.returncode == 2 and b"Unable to open file" in p.stderr:
        # Both builds would agree, and nothing would have been compared.
        sys.exit("check_same_outputs.py: " + p.stderr.decode(errors="replace").strip())
    written = open(out_file, "rb").read() if os.path.exists(out_file) else None
    return p.returncode, p.stdout, p.stderr, written


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--triples", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--inputs")
    ap.add_argument("--runs", type=int, default=0)
    ap.add_argument("--large", type=int, default=0)
    ap.add_argument("--pairs", action="store_true")
    a = ap.parse_args()
    if a.pairs and not a.inputs:
        ap.error("--pairs needs --inputs DIR")
    a.before = os.path.abspath(a.before)
    a.after = os.path.abspath(a.after)
    # The programs run in a folder of their own.
    a.inputs = a.inputs and os.path.abspath(a.inputs)
    rng = random.Random(a.seed)
    cases = 0
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        sets = []
        if a.inputs:
            sets.append([os.path.join(a.inputs, n)
                         for n in ("m_pred.txt", "m_first.txt", "m_second.txt")])
        for t in range(a.triples):
            pred = random_file(rng, None)
            names = []
            for k, lines in enumerate([pred, random_file(rng, pred), random_file(rng, pred)]):
                name = os.path.join(work, "t%d_%d.txt" % (t, k))
                with open(name, "wb") as f:
                    f.write(encode(rng, lines))
                names.append(name)
            sets.append(names if t % 4 else names[1:])
        for names in sets:
            big = a.inputs and names[0].startswith(a.inputs)
            for mode in (MODES if not big else [["--codes"], ["--listing"], ["--result"]]):
                for flags in (FLAGS if not big else [[]]):
                    args = flags + mode + names
                    if len(names) == 3 and not big and rng.random() < 0.3:
                        args = ["-o", "out.txt"] + args
                    cases += 1
                    r1 = run(a.before, args, work)
                    r2 = run(a.after, args, work)
                    if r1 != r2:
                        bad += 1
                        print("DIFFERS:", " ".join(args), file=sys.stderr)
        for t in range(a.large):
            names = []
            for k, lines in enumerate(large_triple(rng)):
                name = os.path.join(work, "l%d_%d.txt" % (t, k))
                with open(name, "wb") as f:
                    f.write(b"\n".join(line.replace(b"\x00", b"") for line in lines) + b"\n")
                names.append(name)
            for args in (["--codes"], ["--listing"], ["-o", "out.txt", "--info"],
                         ["-b", "--codes"], ["--work-harder", "--result"]):
                cases += 1
                if run(a.before, args + names, work) != run(a.after, args + names, work):
                    bad += 1
                    print("DIFFERS:", " ".join(args + names), file=sys.stderr)
        if a.pairs:
            for first in sorted(os.listdir(a.inputs)):
                if not first.endswith("1.txt") or first.startswith("m_"):
                    continue
                pair = [os.path.join(a.inputs, first),
                        os.path.join(a.inputs, first[:-5] + "2.txt")]
                if not os.path.exists(pair[1]):
                    continue
                for order in (pair, pair[::-1]):
                    for mode in [["--difftext"]] + MODES[:4]:
                        for flags in FLAGS:
                            args = flags + mode + order
                            cases += 1
                            if run(a.before, args, work) != run(a.after, args, work):
                                bad += 1
                                print("DIFFERS:", " ".join(args), file=sys.stderr)
        for t in range(a.runs):
            names = []
            for k, lines in enumerate(runs_pair(rng)):
                name = os.path.join(work, "r%d_%d.txt" % (t, k))
                with open(name, "wb") as f:
                    f.write(b"\n".join(lines) + (b"\n" if lines else b""))
                names.append(name)
            for order in (names, names[::-1]):
                for flags in ([], ["--work-harder"], ["-b", "--work-harder"]):
                    for window in RUN_WINDOWS:
                        if not flags and rng.random() < 0.7:
                            continue  # the plain search is not what this mode is for
                        args = flags + ["--line-window=" + window, "--difftext"] + order
                        cases += 1
                        if run(a.before, args, work) != run(a.after, args, work):
                            bad += 1
                            print("DIFFERS:", " ".join(args), file=sys.stderr)
    print("%d runs, %d differ" % (cases, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
