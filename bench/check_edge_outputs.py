#!/usr/bin/env python3
"""Runs two builds of quorlex-cli on edge-shaped inputs and reports any output that differs:
standard output, standard error, exit status and the file -o writes.

  check_edge_outputs.py BEFORE AFTER [--seed S] [--cases N] [--families f,g] [--big]
                        [--found DIR] [--keep-going]

The families (all by default but the big ones):
  runs     long runs of one line with a few distinct lines, blocks a few lines off
  diag     runs of matches on one diagonal broken by single changed, deleted or added lines
  shift    a block moved by 0, 1, 2, 3, 100, 250 or many lines, at line windows just under,
           at and just over the distance
  mixed    pairs put together from pieces of runs, diag and shift, so that a sample of
           some lines does not tell how the rest looks
  bytes    lines of 1 to 80 bytes alike but for their last byte or byte 8, 16, 32, 63, 64
           or 65, with leading and trailing blanks and tabs (compared with and without -b)
  prefix   one file the start or the end of the other (up to a million lines)
  empty    long stretches of empty lines broken by lines of blanks, tabs, CR or one byte,
           some at a multiple of 32 KB, with LF or CR LF ends
  ends     CR LF, lone CR, NUL bytes, no last line end, empty files, files of only LFs,
           lines longer than 64 KB, one file read from a pipe (/dev/stdin)
  chunks   files of about 60 KB or 1 to 3 MB whose CR LF, CR or Ctrl-Z falls at the edge of
           a read, some read from a pipe
  merge    three files where both change the same lines, where one is unchanged, where
           both change alike; every output mode, conflict markers, -o
  bigmerge merges of 70,000 to 300,000 lines a file (the listing built in parts)
With --big also:
  big      pairs of 1 to 3 MB, of 4.2 to 8 MB (the first file interned while the second
           loads, some with a common start) and of 24 to 30 MB (loaded side by side,
           interned in parts)
A differing case's files and command go to DIR (default found/) as CASE_*.txt and
CASE.cmd. --refine is left out, as its output may change by design; --refine-bounds
checks instead, on the pairs of runs, diag, shift, mixed and bytes, that AFTER's --refine
difference text gives back both files and keeps at least the common lines of its
search without --refine and at most a longest common subsequence (GNU diff --minimal
on the lines as compared)."""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

import check_difftext
from check_same_outputs import edit_lines

WINDOWS = ["0", "1", "2", "3", "9", "100", "250", "2147483647"]
PAIR_FLAGS = [[], ["-b"], ["--work-harder"], ["-b", "--work-harder"]]
PAIR_MODES = [["--difftext"], ["--codes"], ["--listing"], ["--info"]]
MERGE_MODES = [["--codes"], ["--listing"], ["--result"], ["--info"],
               ["--result", "--conflict-markers"], ["--listing", "--color=always"],
               ["-o", "out.txt", "--info"], ["-o", "out.txt", "--conflict-markers", "--codes"],
               ["--result", "--line-ends=source"], ["-o", "out.txt", "--line-ends=lf"]]


def join(lines, end=b"\n", last=True):
    data = end.join(lines)
    return data + end if lines and last else data


def distinct(rng, n, prefix=b"l"):
    tag = rng.randint(0, 999999)
    return [b"%s%d_%d" % (prefix, tag, i) for i in range(n)]


def fam_runs(rng):
    run = rng.choice([b"}", b"", b"  }", b"\t", b"x" * rng.randint(1, 70)])
    others = [b"o%d" % i for i in range(rng.randint(1, 5))]
    rate = rng.choice([3, 20, 200, 5000])
    a = [rng.choice(others) if rng.randint(1, rate) == 1 else run
         for _ in range(rng.randint(0, 4000))]
    b = list(a)
    for _ in range(rng.randint(0, 8)):
        at = rng.randint(0, len(b))
        op = rng.random()
        if op < 0.3:
            b[at:at] = [run] * rng.randint(1, 300)
        elif op < 0.6:
            del b[at:at + rng.randint(1, 300)]
        else:
            b[at:at] = [rng.choice(others + [b"new%d" % rng.randint(0, 9)])]
    for m in range(rng.randint(0, 4)):
        at = rng.randint(0, len(a))
        a[at:at] = [b"marker %d" % m]
        at = max(0, min(len(b), at + rng.randint(-300, 300)))
        b[at:at] = [b"marker %d" % m]
    return [join(a), join(b)], pair_args(rng, windowed=True)


def fam_diag(rng):
    a = distinct(rng, rng.choice([rng.randint(1, 6000), rng.randint(50000, 200000)]))
    if rng.random() < 0.3:  # repeated lines among the distinct ones
        for i in range(0, len(a), rng.randint(2, 9)):
            a[i] = rng.choice([b"", b"}", b"{"])
    b = list(a)
    step = rng.choice([1, 2, 3, 7, 64, 65, 300])
    i = rng.randint(0, step)
    while i < len(b):
        op = rng.random()
        if op < 0.5:
            b[i] = b"changed %d" % i
        elif op < 0.75:
            del b[i]
        else:
            b.insert(i, b"added %d" % i)
        i += rng.randint(1, 2 * step)
    return [join(a), join(b)], pair_args(rng, windowed=True)


def fam_shift(rng):
    d = rng.choice([0, 1, 2, 3, 100, 250, rng.randint(1000, 20000)])
    size = rng.choice([1, 2, 5, 50, 400])
    pre = distinct(rng, rng.randint(0, 50), b"p")
    block = distinct(rng, size, b"k")
    mid = distinct(rng, d, b"m")
    post = distinct(rng, rng.randint(0, 50), b"q")
    if rng.random() < 0.3:
        mid = [rng.choice([b"", b"}"]) if rng.random() < 0.5 else x for x in mid]
    a = pre + block + mid + post
    b = pre + mid + block + post
    if rng.random() < 0.5:
        b[rng.randint(0, len(b) - 1)] = b"edit"
    files = [join(a), join(b)]
    args = []
    for w in sorted({max(0, d - 1), d, d + 1, max(0, d - 1 + size), d + size, d + size + 1}):
        for flags in PAIR_FLAGS:
            args.append(flags + ["--line-window=%d" % w, "--difftext", "F1", "F2"])
            args.append(flags + ["--line-window=%d" % w, "--difftext", "F2", "F1"])
    args.append(["--line-window=%d" % d, "--codes", "F1", "F2"])
    return files, args


def fam_mixed(rng):
    a, b = b"", b""
    for _ in range(rng.randint(2, 5)):
        piece, _ = rng.choice([fam_runs, fam_diag, fam_shift])(rng)
        a += piece[0]
        b += piece[1]
    return [a, b], pair_args(rng, windowed=True)


def near_line(rng, length, pos):
    base = bytes(rng.choice(b"abcdefghij") for _ in range(length))
    if pos >= length:
        pos = length - 1
    other = bytearray(base)
    other[pos] = ord("Z")
    return base, bytes(other)


def pad(rng, line):
    left = b"".join(rng.choice([b" ", b"\t"]) for _ in range(rng.choice([0, 0, 1, 3])))
    right = b"".join(rng.choice([b" ", b"\t"]) for _ in range(rng.choice([0, 0, 1, 2, 9])))
    return left + line + right


def fam_bytes(rng):
    a, b = [], []
    for _ in range(rng.randint(1, 300)):
        length = rng.randint(1, 80)
        pos = rng.choice([length - 1, 7, 8, 15, 16, 31, 32, 62, 63, 64, 65, 0])
        x, y = near_line(rng, length, pos)
        if rng.random() < 0.2:  # a byte with its top bit set, or one line a prefix of the other
            y = rng.choice([x[:pos] + bytes([rng.choice([0x80, 0xff, 0xda, 0])]) + x[pos + 1:],
                            x[:-1], x + b"a", x + b" ", x + b"\x00", x + b"\x00 ", x + b" \x00"])
        r = rng.random()
        if r < 0.4:  # alike, but for padding
            a.append(pad(rng, x))
            b.append(pad(rng, x))
        elif r < 0.8:  # one byte apart
            a.append(pad(rng, x))
            b.append(pad(rng, y))
        else:  # both spellings in both files, in other orders
            a += [x, y]
            b += [y, x]
    return [join(a), join(b)], pair_args(rng, windowed=False)


def fam_prefix(rng):
    n = rng.choice([1, 5, 1000, rng.randint(100000, 1000000)])
    kind = rng.randint(0, 2)
    if kind == 0:
        a = [b""] * n
    elif kind == 1:
        a = distinct(rng, n)
    else:
        a = [rng.choice([b"", b"}", b"x"]) for _ in range(n)]
    extra = distinct(rng, rng.choice([1, 2, 300]), b"e") if rng.random() < 0.5 else [b""]
    b = a + extra if rng.random() < 0.5 else extra + a
    last = rng.random() < 0.8
    files = [join(a, last=last), join(b, last=rng.random() < 0.8 or not last)]
    args = [["--difftext", "F1", "F2"], ["--difftext", "F2", "F1"], ["-b", "--codes", "F1", "F2"],
            ["--work-harder", "--difftext", "F2", "F1"], ["--line-window=0", "--difftext", "F1", "F2"]]
    return files, args


def fam_empty(rng):
    def one():
        end = rng.choice([b"\n", b"\r\n"])
        out = bytearray()
        for _ in range(rng.randint(1, 6)):
            out += end * rng.choice([1, 31, 32767, 32768, 32769, rng.randint(1, 200000)])
            out += rng.choice([b" ", b"\t", b"  \t", b"x", b"\x00", b"\r", b""]) + end
        return bytes(out[:len(out) - (len(end) if rng.random() < 0.2 else 0)])
    a = one()
    b = one() if rng.random() < 0.5 else a.replace(b"x", b"y", 1) + rng.choice([b"", b"\n", b" "])
    args = [["--difftext", "F1", "F2"], ["-b", "--difftext", "F1", "F2"],
            ["-b", "--codes", "F2", "F1"], ["--info", "F1", "F2"], ["-b", "--difftext", "F1", "STDIN2"],
            ["--line-window=0", "-b", "--difftext", "F2", "F1"]]
    return [a, b], args


def fam_ends(rng):
    def one():
        kind = rng.randint(0, 7)
        if kind == 0:
            return b""
        if kind == 1:
            return b"\n" * rng.randint(1, 200)
        lines = [rng.choice([b"a", b"b", b"", b"a\x00", b"\x00", b"c\r", b"d", b"x" * 70])
                 for _ in range(rng.randint(0, 60))]
        if kind == 2:
            lines.insert(rng.randint(0, len(lines)),
                         bytes(rng.choice(b"ab") for _ in range(rng.randint(65530, 70000))))
        end = rng.choice([b"\n", b"\r\n", b"\r"])
        return join(lines, end, last=rng.random() < 0.6)
    files = [one(), one()]
    if rng.random() < 0.5:  # the second from the first, so they share much
        lines = files[0].split(b"\n")
        for _ in range(rng.randint(0, 4)):
            lines.insert(rng.randint(0, len(lines)), rng.choice([b"z", b"", b"\r", b"a\x00b"]))
        files[1] = b"\n".join(lines)
    args = pair_args(rng, windowed=False)
    if rng.random() < 0.5:
        args = [a[:-1] + ["STDIN2"] for a in args[:8]] + args
    return files, args


def fam_chunks(rng):
    edge = rng.choice([60 * 1024, 1 << 20, 2 << 20, 3 << 20]) + rng.randint(-3, 3)
    lines = []
    size = 0
    while size < edge + 5000:
        line = bytes(rng.choice(b"abc") for _ in range(rng.choice([0, 1, 3, 40])))
        lines.append(line)
        size += len(line) + 2
    if rng.random() < 0.2:  # one line longer than a read
        lines.insert(rng.randint(0, len(lines)), b" \t" + b"y" * edge + b"\t ")
    end = rng.choice([b"\r\n", b"\n", b"\r"])
    a = join(lines, end)
    if rng.random() < 0.3:
        a = a[:edge] + b"\x1a" + (a[edge:] if rng.random() < 0.5 else b"")
    if rng.random() < 0.2:
        a = a[:edge] + b"\x00" * rng.randint(1, 3) + a[edge:]
    b = bytearray(a)
    for _ in range(rng.randint(0, 5)):
        b[rng.randint(0, len(b) - 1)] = rng.choice(b"\nxz")
    args = [["--difftext", "F1", "F2"], ["--difftext", "F1", "STDIN2"],
            ["-b", "--codes", "F2", "F1"], ["--info", "F1", "STDIN2"]]
    return [a, bytes(b)], args


def pair_args(rng, windowed):
    args = []
    for flags in PAIR_FLAGS:
        for mode in PAIR_MODES:
            if mode != ["--difftext"] and rng.random() < 0.5:
                continue
            order = ["F1", "F2"] if rng.random() < 0.5 else ["F2", "F1"]
            win = ["--line-window=" + rng.choice(WINDOWS)] if windowed else []
            args.append(flags + win + mode + order)
    return args


MERGE_POOL = [b"a", b"b", b"", b"}", b"  a", b"a \t", b"#ifdef __QUORLEX__", b"#else",
              b"#endif", b"<<<<<<< x", b"=======", b">>>>>>> y", b"c\r"]


def triple(rng, n, every):
    repeated = rng.choice([0.2, 0.2, 0.9, 1.0])  # how many lines come from the small pool
    pred = [rng.choice(MERGE_POOL) if rng.random() < repeated else b"p%d" % rng.randint(0, n)
            for _ in range(n)]
    kind = rng.randint(0, 3)
    seed = rng.random()
    first = edit_lines(random.Random(seed), pred, MERGE_POOL, every)
    if kind == 0:  # one side unchanged
        second = list(pred)
    elif kind == 1:  # both alike
        second = list(first)
    elif kind == 2:  # both change the same lines, differently
        second = edit_lines(random.Random(seed), pred, [x + b"2" for x in MERGE_POOL], every)
    else:
        second = edit_lines(rng, pred, MERGE_POOL, every)
    if rng.random() < 0.5:
        first, second = second, first
    end = b"\r\n" if rng.random() < 0.2 else b"\n"
    return [join(x, end, last=rng.random() < 0.9) for x in (pred, first, second)]


def fam_merge(rng):
    files = triple(rng, rng.randint(0, 400), rng.choice([2, 5, 30]))
    args = []
    for flags in ([], ["-b"], ["--work-harder"]):
        for mode in MERGE_MODES:
            if rng.random() < 0.5:
                args.append(flags + mode + ["F1", "F2", "F3"])
    return files, args


def fam_bigmerge(rng):
    files = triple(rng, rng.randint(70000, 300000), rng.choice([3, 30, 300, 5000]))
    args = [m + ["F1", "F2", "F3"] for m in rng.sample(MERGE_MODES, 4)]
    args.append(["-b", "--codes", "F1", "F2", "F3"])
    return files, args


def fam_big(rng):
    mb = rng.choice([rng.uniform(1, 3), rng.uniform(4.2, 8), rng.uniform(24, 30)])
    n = int(mb * (1 << 20) / 41)
    tag = rng.randint(0, 9999)
    a = [b"%039d" % (tag * 10**8 + i) if i % 7 else b"%039d" % (i % 5000) for i in range(n)]
    b = edit_lines(rng, a, [b"x", b"", b"%039d" % 3], rng.choice([100, 10000]))
    if mb > 24 or mb < 3 or rng.random() < 0.5:
        a[0] = b"first differs"  # keep the common start and end from being left out
    a[-1] = b"last differs"
    args = [["--difftext", "F1", "F2"], ["-b", "--difftext", "F2", "F1"],
            ["--codes", "F1", "F2"]]
    if rng.random() < 0.3:
        args.append(["--work-harder", "--difftext", "F1", "F2"])
    return [join(a), join(b)], args


FAMILIES = {"runs": fam_runs, "diag": fam_diag, "shift": fam_shift, "mixed": fam_mixed, "bytes": fam_bytes,
            "prefix": fam_prefix, "empty": fam_empty, "ends": fam_ends, "chunks": fam_chunks, "merge": fam_merge, "bigmerge": fam_bigmerge, "big": fam_big}
HEAVY = {"bigmerge": 10, "big": 40, "chunks": 5, "prefix": 4, "empty": 2}  # one case of these for that many of the others


def run(binary, args, work, names):
    out = os.path.join(work, "out.txt")
    if os.path.exists(out):
        os.unlink(out)
    stdin = None
    cmd = []
    for a in args:
        if a == "STDIN2":
            stdin = open(names["F2"], "rb")
            cmd.append("/dev/stdin")
        else:
            cmd.append(names.get(a, a))
    try:
        p = subprocess.run([binary] + cmd, capture_output=True, cwd=work, stdin=stdin,
                           timeout=600)
        result = (p.returncode, p.stdout, p.stderr)
    except subprocess.TimeoutExpired:
        result = ("timeout", b"", b"")
    finally:
        if stdin:
            stdin.close()
    written = open(out, "rb").read() if os.path.exists(out) else None
    return result + (written,)


def save(found, case, names, args):
    os.makedirs(found, exist_ok=True)
    for k, path in names.items():
        shutil.copy(path, os.path.join(found, "%s_%s.txt" % (case, k)))
    with open(os.path.join(found, case + ".cmd"), "a") as f:
        f.write(" ".join(args) + "\n")


def common_lines(text):
    depth = 0
    count = 0
    for line in text.split(b"\n"):
        if line.startswith((b"#ifdef", b"#ifndef")):
            depth += 1
        elif line.startswith(b"#endif"):
            depth -= 1
        elif not line.startswith(b"#else") and depth == 0:
            count += 1
    return count - (1 if text.endswith(b"\n") or not text else 0)


def lcs_lines(a, b, blanks, work):
    def lines(data):
        out = data.split(b"\n")
        if out and out[-1] == b"":
            out.pop()
        return [x.strip(b" \t") for x in out] if blanks else out
    la, lb = lines(a), lines(b)
    for name, x in (("lcs_a", la), ("lcs_b", lb)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"".join(line + b"\n" for line in x))
    out = subprocess.run(["diff", "--minimal", "-a", os.path.join(work, "lcs_a"),
                          os.path.join(work, "lcs_b")], capture_output=True).stdout
    return len(la) - sum(1 for line in out.split(b"\n") if line.startswith(b"< "))


def check_refine(after, files, args, work, names):
    """The faults found, as texts; files has no line starting with '#'."""
    faults = []
    flags = [x for x in args if x in ("-b", "--work-harder") or x.startswith("--line-window")]
    order = [x for x in args if x in ("F1", "F2")]
    if len(order) != 2:
        return faults
    plain = run(after, flags + ["--difftext"] + order, work, names)
    refined = run(after, flags + ["--refine", "--difftext"] + order, work, names)
    if refined[0] != plain[0]:
        faults.append("exit status %s, %s without --refine" % (refined[0], plain[0]))
    if plain[0] not in (0, 1):  # refused (a file with a NUL byte, say): nothing to hold
        return faults
    data = {k: open(v, "rb").read() for k, v in names.items()}
    if "-b" not in flags:
        got = check_difftext.select(check_difftext.split(refined[1]))
        want = [check_difftext.split(data[o]) for o in order]
        if list(got) != want:
            faults.append("the files do not come out of the refined text")
    c_plain, c_ref = common_lines(plain[1]), common_lines(refined[1])
    lcs = lcs_lines(data[order[0]], data[order[1]], "-b" in flags, work)
    if not c_plain <= c_ref <= lcs:
        faults.append("common lines: %d without --refine, %d with, LCS %d" % (c_plain, c_ref, lcs))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=200, help="cases of each family")
    ap.add_argument("--families", default="runs,diag,shift,mixed,bytes,prefix,empty,ends,chunks,merge,bigmerge")
    ap.add_argument("--big", action="store_true", help="add the 1-3 MB, 4.2-8 MB and 24-30 MB pairs")
    ap.add_argument("--found", default="found")
    ap.add_argument("--refine-bounds", action="store_true")
    a = ap.parse_args()
    fams = a.families.split(",") + (["big"] if a.big else [])
    before, after = os.path.abspath(a.before), os.path.abspath(a.after)
    runs = bad = 0
    with tempfile.TemporaryDirectory() as work:
        for fam in fams:
            count = max(1, a.cases // HEAVY.get(fam, 1))
            for c in range(count):
                rng = random.Random("%s-%d-%d" % (fam, a.seed, c))
                files, arglists = FAMILIES[fam](rng)
                names = {}
                for k, data in enumerate(files):
                    names["F%d" % (k + 1)] = os.path.join(work, "f%d.txt" % (k + 1))
                    with open(names["F%d" % (k + 1)], "wb") as f:
                        f.write(data)
                for args in arglists:
                    if a.refine_bounds:
                        if fam not in ("runs", "diag", "shift", "mixed", "bytes") or "--difftext" not in args:
                            continue
                        runs += 1
                        faults = check_refine(after, files, args, work, names)
                        if faults:
                            bad += 1
                            case = "refine_%s_s%d_c%d" % (fam, a.seed, c)
                            save(a.found, case, names, args)
                            print("REFINE (%s): %s  [%s]" % (case, " ".join(args), "; ".join(faults)),
                                  file=sys.stderr, flush=True)
                        continue
                    runs += 1
                    r1 = run(before, args, work, names)
                    r2 = run(after, args, work, names)
                    if r1 == r2:
                        continue
                    bad += 1
                    case = "%s_s%d_c%d" % (fam, a.seed, c)
                    save(a.found, case, names, args)
                    line = " ".join(args)
                    what = [n for n, x, y in zip(("status", "stdout", "stderr", "-o file"),
                                                 r1, r2) if x != y]
                    print("DIFFERS (%s): %s  [%s]" % (case, line, ", ".join(what)),
                          file=sys.stderr, flush=True)
            print("%s: done" % fam, file=sys.stderr, flush=True)
    print("%d runs, %d differ" % (runs, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
