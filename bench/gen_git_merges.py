#!/usr/bin/env python3
"""Inputs for bench/run_git_bench.py.

neighbours: merges whose two sides edit neighbouring lines of the predecessor (a change
next to a change, an insertion next to a change, a deletion next to a change, ...), which
git reports as conflicts. Each case is a folder with base.txt, ours.txt, theirs.txt and
expected.txt (the predecessor with both sides' edits applied) and a line in cases.json
that names the kinds of its edit pairs.

clean: a 1,000,000-line predecessor and two derived files that edit lines far apart from
each other (1% of the lines each), so that the merge has no conflict: the input of the
--auto timing.

Deterministic for a given --seed."""

import argparse
import json
import os
import random
import string

# The kinds of neighbouring edit pairs: what one side does at line i, what the other does
# at or next to it. "insert k" puts a line before base line k.
PAIRS = [
    ("change i", "change i+1"),
    ("change i", "insert i+1"),      # a line added right after the changed one
    ("insert i", "change i"),        # a line added right before the changed one
    ("delete i", "change i+1"),
    ("change i", "delete i+1"),
    ("change i..i+1", "change i+2"),
    ("delete i", "delete i+1"),
    ("insert i", "insert i+1"),      # two insertions with one line between them
    ("change i", "change i+2"),      # one unchanged line between the changes
]


class Lines:
    def __init__(self, rng):
        self.rng = rng
        self.n = 0

    def fresh(self, tag):
        self.n += 1
        word = "".join(self.rng.choice(string.ascii_lowercase) for _ in range(8))
        return f"{tag} {self.n} {word}"


def side_edits(kind, i, lines):
    """{base index: ("replace", [lines])} and {base index: [inserted lines]} for one side."""
    replace, insert = {}, {}
    verb, where = kind.split(" ", 1)
    if where == "i..i+1":
        first, count = i, 2
    else:
        first, count = i + (int(where[2:]) if where != "i" else 0), 1
    for k in range(first, first + count):
        if verb == "change":
            replace[k] = [lines.fresh("new")]
        elif verb == "delete":
            replace[k] = []
        elif verb == "insert":
            insert[k] = [lines.fresh("add")]
    return replace, insert


def apply(base, replace, insert):
    out = []
    for k, line in enumerate(base):
        out.extend(insert.get(k, []))
        out.extend(replace.get(k, [line]))
    out.extend(insert.get(len(base), []))
    return out


def neighbours(args):
    rng = random.Random(f"{args.seed}-neighbours")
    os.makedirs(args.out, exist_ok=True)
    cases = []
    for n in range(args.count):
        lines = Lines(rng)
        size = rng.randint(12, 60)
        base = [lines.fresh("base") for _ in range(size)]
        pairs = rng.randint(1, 3)
        # Pairs far enough apart (8 lines) that they do not meet each other.
        starts = sorted(rng.sample(range(1, size - 4, 8), min(pairs, len(range(1, size - 4, 8)))))
        ours_r, ours_i, theirs_r, theirs_i = {}, {}, {}, {}
        kinds = []
        for i in starts:
            first, second = rng.choice(PAIRS)
            swap = rng.random() < 0.5
            a = side_edits(first, i, lines)
            b = side_edits(second, i, lines)
            if swap:
                a, b = b, a
            ours_r.update(a[0]), ours_i.update(a[1])
            theirs_r.update(b[0]), theirs_i.update(b[1])
            kinds.append(f"{first} / {second}" + (" (swapped)" if swap else ""))
        ours = apply(base, ours_r, ours_i)
        theirs = apply(base, theirs_r, theirs_i)
        expected = apply(base, {**ours_r, **theirs_r}, {**ours_i, **theirs_i})
        folder = os.path.join(args.out, f"case{n:04d}")
        os.makedirs(folder, exist_ok=True)
        for name, content in [("base", base), ("ours", ours), ("theirs", theirs),
                              ("expected", expected)]:
            with open(os.path.join(folder, name + ".txt"), "w") as f:
                f.write("".join(line + "\n" for line in content))
        cases.append({"folder": folder, "kinds": kinds})
    with open(os.path.join(args.out, "cases.json"), "w") as f:
        json.dump(cases, f, indent=1)


def clean(args):
    rng = random.Random(f"{args.seed}-clean")
    os.makedirs(args.out, exist_ok=True)
    chars = string.ascii_letters + string.digits + " "
    n = args.lines
    base = ["".join(rng.choice(chars) for _ in range(40)) for _ in range(n)]
    ours = list(base)
    theirs = list(base)
    for k in range(10, n, 100):
        ours[k] = "ours " + base[k]
    for k in range(60, n, 100):
        theirs[k] = "theirs " + base[k]
    for name, content in [("base", base), ("ours", ours), ("theirs", theirs)]:
        with open(os.path.join(args.out, f"clean_{name}.txt"), "w") as f:
            f.write("".join(line + "\n" for line in content))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["neighbours", "clean"])
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=20261222)
    parser.add_argument("--count", type=int, default=240, help="neighbours: how many merges")
    parser.add_argument("--lines", type=int, default=1_000_000, help="clean: predecessor lines")
    args = parser.parse_args()
    neighbours(args) if args.what == "neighbours" else clean(args)


if __name__ == "__main__":
    main()
