#!/usr/bin/env python3
"""Runs two builds of quorlex-cli on the shapes of sweep_families.py and reports any
output, message or exit status that differs:

  check_sweep_outputs.py BEFORE AFTER [--sizes 1,6] [--families F,...] [--out DIR]

Each family is written at each size (megabytes a file) under OUT/sweep-check/, as
sweep_families.py writes it, and both builds run every quorlex-cli command that
sweep_families.py times on it (the listing, --codes, --result, --difftext, --color,
--work-harder, --refine, -b), plus the same on files of sizes around the page size and
its multiples, with and without a last line feed. Exit status 1 when anything differs.
"""

import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sweep_families  # noqa: E402

MB = 1 << 20


def q_commands(q, files, flags):
    """The quorlex-cli argument lists of sweep_families, and a few modes more."""
    argvs = [argv for (name, argv, _, _, _) in sweep_families.commands(q, files, flags)
             if name.startswith("q ")]
    argvs.append([q, "--codes"] + files)
    argvs.append([q, "--info"] + files)
    argvs.append([q, "-b", "--codes"] + files)
    if len(files) == 2:
        argvs.append([q, "-b", "--difftext"] + files)
    return argvs


def run(argv):
    res = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd="/")
    return res.returncode, res.stdout, res.stderr


def page_shapes(rng):
    """Files whose sizes lie at and around multiples of the page size, big enough to be
    read in more than one way, with and without a last line feed."""
    shapes = {}
    for pages in (1, 2, 1024, 2048):
        for delta in (-1, 0, 1):
            size = pages * 4096 + delta
            body = bytearray(rng.randbytes(size).translate(sweep_families.TO_PRINTABLE))
            for p in range(rng.randrange(30, 60), size, 41):
                body[p] = 10
            for last in (b"\n", b"x"):
                one = bytes(body[:-1]) + last
                two = bytearray(one)
                for p in rng.sample(range(len(two) - 1), max(1, len(two) // 5000)):
                    if two[p] != 10:
                        two[p] = ord("Z")
                shapes["pages%d%+d%s" % (pages, delta, "lf" if last == b"\n" else "nolf")] = \
                    [one, bytes(two)]
    shapes["zero_bytes"] = [b"", b"a\n"]
    shapes["zero_zero"] = [b"", b""]
    return shapes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--sizes", default="1,6", help="megabytes a file, comma-separated")
    ap.add_argument("--families", default=",".join(sweep_families.FAMILIES))
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--seed", type=int, default=20261222)
    args = ap.parse_args()
    before, after = os.path.abspath(args.before), os.path.abspath(args.after)
    work = os.path.join(args.out, "sweep-check")
    os.makedirs(work, exist_ok=True)

    cases = []  # (label, files, flags)
    sizes = [float(s) for s in args.sizes.split(",")]
    for name in args.families.split(","):
        gen, _ = sweep_families.FAMILIES[name]
        for size in sizes:
            if size > sweep_families.LARGEST_MB.get(name, size):
                continue
            rng = random.Random("%d-%s-%s" % (args.seed, name, size))
            contents, flags = gen(int(size * MB), rng)
            if flags.get("tiny") and size != sizes[0]:
                continue
            cases.append(("%s_%g" % (name, size), contents, flags))
    rng = random.Random(args.seed)
    for label, contents in page_shapes(rng).items():
        cases.append((label, contents, {"b": True}))
        cases.append((label + "_merge", [contents[0], contents[1], contents[0]], {"merge": True}))

    runs = 0
    bad = 0
    for label, contents, flags in cases:
        files = []
        for i, data in enumerate(contents):
            path = os.path.join(work, "%s_%d.txt" % (label, i))
            if not os.path.exists(path) or open(path, "rb").read() != data:
                with open(path, "wb") as f:
                    f.write(data)
            files.append(path)
        for argv in q_commands("Q", files, flags):
            runs += 1
            old = run([before] + argv[1:])
            new = run([after] + argv[1:])
            if old != new:
                bad += 1
                what = [k for k, a, b in zip(("status", "output", "messages"), old, new) if a != b]
                print("DIFFERS (%s): %s %s" % (", ".join(what), label, " ".join(argv[1:])))
    print("%d cases, %d runs of each build, %d differ" % (len(cases), runs, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
