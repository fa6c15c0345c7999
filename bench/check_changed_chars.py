#!/usr/bin/env python3
"""Compares the coloured listings of two builds of quorlex-cli, where the changed
characters of each pair of lines are marked, on pairs made to stress that search.

  check_changed_chars.py BEFORE AFTER [--seed S] [--files N] [--pairs P]

Each of N pairs of files holds P changes of one to three lines each, separated by one
common line. A changed line is a random line (an alphabet of 2 to 90 bytes, some of
them UTF-8 lead or continuation bytes, 0 to 10,001 bytes long) edited in 0 to 320
places: bytes inserted, deleted or replaced, blocks of up to 20 bytes moved, so that
the pairs run from a few edits apart to past the most edits the search makes, and
past the longest line it compares. Both orders of each pair are listed with
--color=always, also with -b; any difference in standard output or exit status is
reported and the files are kept. Exit status 0 when every output is the same.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile


def line(rng):
    alphabet = [bytes([33 + i]) for i in range(rng.choice([2, 4, 20, 90]))]
    if rng.random() < 0.2:
        alphabet += [b"\xc3", b"\xa9", b"\xe2\x82\xac"]
    n = rng.choice([rng.randrange(0, 300), rng.randrange(0, 3000), rng.randrange(9000, 10002)])
    return bytearray(b"".join(rng.choice(alphabet) for _ in range(n))), alphabet


def edited(rng, text, alphabet):
    b = bytearray(text)
    for _ in range(rng.randrange(0, 320)):
        p = rng.randrange(len(b) + 1)
        k = rng.randrange(4)
        if k == 0:
            b[p:p] = rng.choice(alphabet)
        elif k == 1:
            del b[p:p + 1]
        elif k == 2 and p < len(b):
            b[p:p + 1] = rng.choice(alphabet)
        elif k == 3:
            block = b[p:p + rng.randrange(1, 21)]
            del b[p:p + len(block)]
            q = rng.randrange(len(b) + 1)
            b[q:q] = block
    return bytes(b)


def pair_files(rng, pairs):
    first, second = [], []
    for k in range(pairs):
        lines = rng.randrange(1, 4)
        olds, news = [], []
        for _ in range(lines):
            text, alphabet = line(rng)
            olds.append(bytes(text).replace(b"\n", b""))
            news.append(edited(rng, text, alphabet))
        # A change may hold an old line more or fewer than new ones.
        if rng.random() < 0.2:
            news.pop()
        first += olds + [b"common %d" % k]
        second += news + [b"common %d" % k]
    return b"\n".join(first) + b"\n", b"\n".join(second) + b"\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--files", type=int, default=20)
    ap.add_argument("--pairs", type=int, default=150)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="changed-chars-")
    differ = 0
    runs = 0
    for f in range(args.files):
        a, b = pair_files(rng, args.pairs)
        names = [os.path.join(work, "%d_%d.txt" % (f, i)) for i in range(2)]
        for name, data in zip(names, (a, b)):
            with open(name, "wb") as out:
                out.write(data)
        same = True
        for order in (names, names[::-1]):
            for flags in ([], ["-b"]):
                argv = ["--color=always"] + flags + order
                got = [subprocess.run([cli] + argv, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL) for cli in (args.before, args.after)]
                runs += 1
                if (got[0].stdout, got[0].returncode) != (got[1].stdout, got[1].returncode):
                    print("DIFFERENT: %s" % " ".join(argv))
                    same = False
        if same:
            for name in names:
                os.unlink(name)
        else:
            differ += 1
    print("%d runs on %d pairs of files, %d pairs with a different output%s"
          % (runs, args.files, differ, " (kept in %s)" % work if differ else ""))
    if not differ:
        os.rmdir(work)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
