#!/usr/bin/env python3
"""Count the changed lines of comparisons: the lines of both files that are not common.

  bench/changed_lines.py CLI FIRST SECOND [CLI-OPTION]...

Prints "quorlex N" for quorlex-cli --codes with the options (a listing line whose code
is not 01 is a changed line), and "diff N" for GNU diff --strip-trailing-cr (its '<' and '>'
lines), one after the other, so that the two can be set side by side.
"""

import subprocess
import sys


def quorlex_changed(cli, first, second, options=()):
    codes = subprocess.run([cli, *options, "--codes", first, second], capture_output=True).stdout
    return sum(1 for line in codes.split(b"\n") if line and not line.startswith(b"01 "))


def diff_changed(first, second):
    # quorlex-cli reads CR LF as LF; so does diff here.
    out = subprocess.run(["diff", "--strip-trailing-cr", first, second], capture_output=True).stdout
    return sum(1 for line in out.split(b"\n") if line[:1] in (b"<", b">"))


def main():
    cli, first, second, *options = sys.argv[1:]
    print(f"quorlex {quorlex_changed(cli, first, second, options)}")
    print(f"diff {diff_changed(first, second)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
