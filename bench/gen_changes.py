#!/usr/bin/env python3
"""Write a pair of files whose listing is made of changes, for the paint benchmark.

  gen_changes.py OUT_DIR [--lines N] [--seed S] [--kept-every K] [--prefix P]

x1.txt and x2.txt have N lines each (default 571,429): a line number and 40 random
printable characters. In the second file three lines of every four have one to three
characters replaced, the fourth is left as it is, so the listing is blocks of three old
lines, three new lines and one common line: N * 7 / 4 display lines (1,000,000 by default),
six of every seven of them lines of a change whose characters differ in a few places.
With --kept-every 0 no line is kept: the listing is one change of N old and N new lines.
--prefix names the files (default x: x1.txt, x2.txt). The same options always give the
same bytes; files already there are kept.
"""

import argparse
import os
import random

PRINTABLE = bytes(range(0x21, 0x7F))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--lines", type=int, default=571429)
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--kept-every", type=int, default=4)
    parser.add_argument("--prefix", default="x")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    first = os.path.join(args.out, args.prefix + "1.txt")
    second = os.path.join(args.out, args.prefix + "2.txt")
    stamp = os.path.join(args.out, args.prefix + ".options")
    options = f"{args.lines} {args.seed} {args.kept_every}\n"
    if os.path.exists(stamp) and open(stamp).read() == options:
        return
    rng = random.Random(args.seed)
    a = bytearray()
    b = bytearray()
    for n in range(args.lines):
        body = bytearray(rng.choice(PRINTABLE) for _ in range(40))
        line = b"%07d " % n + bytes(body)
        a += line + b"\n"
        if args.kept_every <= 0 or n % args.kept_every != args.kept_every - 1:
            for _ in range(rng.randint(1, 3)):
                at = rng.randrange(len(body))
                body[at] = PRINTABLE[(body[at] - 0x21 + 1 + rng.randrange(len(PRINTABLE) - 1))
                                     % len(PRINTABLE)]
            line = b"%07d " % n + bytes(body)
        b += line + b"\n"
    with open(first, "wb") as f:
        f.write(a)
    with open(second, "wb") as f:
        f.write(b)
    with open(stamp, "w") as f:
        f.write(options)


if __name__ == "__main__":
    main()
