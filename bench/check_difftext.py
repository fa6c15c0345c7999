#!/usr/bin/env python3
"""Check a difference text against the two files it came from.

Read as preprocessor conditionals on one macro, the text must give FIRST when the macro
is undefined and SECOND when it is defined. Every line that starts with #ifdef, #ifndef,
#else or #endif is taken as a marker, so the inputs must have no such lines (the
generated benchmark inputs have no line that starts with '#').

usage: check_difftext.py DIFFTEXT FIRST SECOND     exit 0 when both files come out
"""

import sys


def split(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def select(lines):
    undefined, defined = [], []
    stack = []  # for each open conditional: does it hold with the macro defined?
    for n, line in enumerate(lines, 1):
        if line.startswith(b"#ifndef"):
            stack.append(False)
        elif line.startswith(b"#ifdef"):
            stack.append(True)
        elif line.startswith(b"#else"):
            if not stack:
                raise ValueError(f"line {n}: #else without #if")
            stack[-1] = not stack[-1]
        elif line.startswith(b"#endif"):
            if not stack:
                raise ValueError(f"line {n}: #endif without #if")
            stack.pop()
        else:
            # Nested conditionals never occur in a difference text of one macro, so the
            # innermost condition decides.
            if not stack:
                undefined.append(line)
                defined.append(line)
            elif stack[-1]:
                defined.append(line)
            else:
                undefined.append(line)
    if stack:
        raise ValueError("conditional left open at the end")
    return undefined, defined


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i + 1
    return min(len(a), len(b)) + 1


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        text = split(f.read())
    with open(argv[2], "rb") as f:
        first = split(f.read())
    with open(argv[3], "rb") as f:
        second = split(f.read())
    try:
        undefined, defined = select(text)
    except ValueError as e:
        print(f"{argv[1]}: {e}", file=sys.stderr)
        return 1
    ok = True
    for name, got, want in (("first", undefined, first), ("second", defined, second)):
        if got != want:
            ok = False
            print(
                f"{argv[1]}: the {name} file does not come out "
                f"({len(got)} lines instead of {len(want)}; first difference at line {first_difference(got, want)})",
                file=sys.stderr,
            )
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
