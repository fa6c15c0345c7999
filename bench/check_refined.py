#!/usr/bin/env python3
"""Random source-like file pairs with blocks moved, stretches inserted and deleted (so that
the rest shifts past the line window) and scattered edits: checks that quorlex-cli
--refine never has more changed lines than without --refine, and at most 1.05 times GNU
diff's (plus 10); with --before, also counts the changed lines of --refine of that build.

  check_refined.py [--cli PATH] [--before PATH] [--cases N] [--seed S]

Changed lines are those of `--codes` whose code is not 01, and diff's '<' and '>' lines.
Each case runs with no option, --work-harder and --line-window=100."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

FILLER = ["", "}", "{", "    }", "  return x;", "#endif"]


def changed(cli, args, a, b):
    out = subprocess.run([cli] + args + ["--codes", a, b], capture_output=True).stdout.split(b"\n")
    return sum(1 for line in out if line and not line.startswith(b"01"))


def diff_changed(a, b):
    out = subprocess.run(["diff", a, b], capture_output=True).stdout.split(b"\n")
    return sum(1 for line in out if line[:2] in (b"< ", b"> "))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "quorlex-cli"))
    ap.add_argument("--before")
    ap.add_argument("--cases", type=int, default=60)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    def source(n, share):
        return [rng.choice(FILLER) if rng.random() < share else f"line {rng.randrange(10**9)}"
                for _ in range(n)]

    flagged = 0
    runs = 0
    totals = [0, 0]
    with tempfile.TemporaryDirectory() as work:
        fa, fb = os.path.join(work, "a.txt"), os.path.join(work, "b.txt")
        for case in range(args.cases):
            a = source(rng.randint(2000, 20000), rng.choice([0.1, 0.3, 0.6]))
            b = list(a)
            for _ in range(rng.randint(1, 6)):
                op = rng.random()
                at = rng.randrange(len(b) + 1)
                if op < 0.3:
                    b[at:at] = source(rng.randint(100, 2000), 0.3)
                elif op < 0.5:
                    del b[at:at + rng.randint(100, 2000)]
                elif op < 0.8:
                    length = rng.randint(50, 3000)
                    block = b[at:at + length]
                    del b[at:at + length]
                    to = rng.randrange(len(b) + 1)
                    b[to:to] = block
                else:
                    for i in range(at, min(len(b), at + 200)):
                        if rng.random() < 0.3:
                            b[i] = source(1, 0.3)[0]
            with open(fa, "w") as f:
                f.write("\n".join(a) + "\n")
            with open(fb, "w") as f:
                f.write("\n".join(b) + "\n")
            d = diff_changed(fa, fb)
            for opts in ([], ["--work-harder"], ["--line-window=100"]):
                runs += 1
                plain = changed(args.cli, opts, fa, fb)
                refined = changed(args.cli, opts + ["--refine"], fa, fb)
                totals[1] += refined
                if args.before:
                    totals[0] += changed(args.before, opts + ["--refine"], fa, fb)
                if refined > plain or refined > 1.05 * d + 10:
                    flagged += 1
                    print(f"case {case} {' '.join(opts)}: without --refine {plain}, with {refined}, diff {d}",
                          file=sys.stderr)
    print(f"{runs} runs, {flagged} flagged; changed lines with --refine {totals[1]}"
          + (f", the build before {totals[0]}" if args.before else ""))
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
