#!/usr/bin/env python3
"""Write a corpus of real file pairs: successive versions of source files from the
history of a git repository.

  bench/gen_corpus.py REPO [--out DIR] [--pairs N] [--rev REV] [--glob '*.c,*.h']

For each file at REV that matches the globs, taken in name order, the commits that
changed it are listed oldest first (git log --follow is not used, so a rename starts a
new file), and each two successive versions make a pair: DIR/NNNN.a and DIR/NNNN.b. The
first N pairs whose two versions differ are written (at most --per-file of one file), with DIR/pairs.txt listing them
one pair a line ("a b") for xargs, and DIR/corpus.json recording where they came from.
The same repository, revision and options always give the same corpus.
"""

import argparse
import fnmatch
import json
import os
import subprocess
import sys


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True).stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("repo", help="a git repository (a work tree or a bare git directory)")
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "out", "corpus"))
    ap.add_argument("--pairs", type=int, default=200)
    ap.add_argument("--per-file", type=int, default=12, help="pairs of one file at the most (default: 12)")
    ap.add_argument("--rev", default="HEAD")
    ap.add_argument("--glob", default="*.c,*.h")
    args = ap.parse_args()

    rev = git(args.repo, "rev-parse", args.rev).decode().strip()
    globs = [g for g in args.glob.split(",") if g]
    names = [n for n in git(args.repo, "ls-tree", "-r", "--name-only", rev).decode().splitlines()
             if any(fnmatch.fnmatch(os.path.basename(n), g) for g in globs)]
    os.makedirs(args.out, exist_ok=True)
    pairs = []
    for name in sorted(names):
        commits = git(args.repo, "log", "--format=%H", "--reverse", rev, "--", name).decode().split()
        previous = None
        taken = 0
        for c in commits:
            try:
                text = git(args.repo, "show", f"{c}:{name}")
            except subprocess.CalledProcessError:
                previous = None  # not there in this commit (deleted, or under another name)
                continue
            if previous is not None and previous[1] != text and taken < args.per_file:
                n = len(pairs)
                a = os.path.join(args.out, f"{n:04d}.a")
                b = os.path.join(args.out, f"{n:04d}.b")
                with open(a, "wb") as f:
                    f.write(previous[1])
                with open(b, "wb") as f:
                    f.write(text)
                pairs.append({"file": name, "from": previous[0], "to": c, "a": a, "b": b})
                taken += 1
                if len(pairs) == args.pairs:
                    break
            previous = (c, text)
        if len(pairs) == args.pairs:
            break
    with open(os.path.join(args.out, "pairs.txt"), "w") as f:
        for p in pairs:
            f.write(f"{p['a']} {p['b']}\n")
    with open(os.path.join(args.out, "corpus.json"), "w") as f:
        json.dump({"repo": os.path.abspath(args.repo), "rev": rev, "globs": globs, "pairs": pairs}, f, indent=1)
    size = sum(os.path.getsize(p["a"]) + os.path.getsize(p["b"]) for p in pairs)
    print(f"{len(pairs)} pairs from {len(set(p['file'] for p in pairs))} files at {rev[:12]}, {size} bytes in {args.out}")
    return 0 if pairs else 1


if __name__ == "__main__":
    sys.exit(main())
