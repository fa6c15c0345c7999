#!/usr/bin/env python3
"""Generate the inputs of the whole-process benchmarks.

Sets (file names under OUT):
  a  a1.txt a2.txt           random 40-character lines, the second with scattered edits
  b  b1.txt b2.txt           source-like lines, 30% of them a handful of repeated lines
  c  c1.txt c2.txt           a copy with one block of lines moved to the end
  m  m_pred.txt m_first.txt m_second.txt
                             a predecessor and two derived files with scattered edits,
                             some of the second file's edits on or next to the first's
  i  i1.txt i2.txt           many identical lines ("}") with a few distinct ones
  e  e1.txt e2.txt           empty lines only, the second one line longer
  s  s1.txt s2.txt           random lines, the second the same lines shuffled
  r  r1.txt r2.txt           random lines, the second the same lines reversed
  v  v1.txt v2.txt           random lines, a block of 300 moved far down
  t  t1.txt t2.txt           two tiny files of a few lines

Everything comes from random.Random seeded from --seed and the set's name, so the
same options always give the same bytes. A manifest (manifest.json) records the options
used; a set whose options are unchanged is not written again unless --force is given.
"""

import argparse
import json
import os
import random
import sys
import time

PRINTABLE = bytes(range(0x20, 0x7F))  # 95 printable ASCII characters
NO_HASH = bytes(c for c in PRINTABLE if c != ord("#"))

# Map each random byte onto the alphabet; the bias of 256 % len is harmless here.
TO_PRINTABLE = bytes(PRINTABLE[b % len(PRINTABLE)] for b in range(256))
TO_FIRST = bytes(NO_HASH[b % len(NO_HASH)] for b in range(256))

REPEATED = [b"{", b"}", b"", b"    return 0;"]


class RandomLines:
    """Random printable lines of a fixed width; no line starts with '#'."""

    def __init__(self, rng, width=40):
        self.rng = rng
        self.width = width

    def batch(self, n):
        w = self.width
        firsts = self.rng.randbytes(n).translate(TO_FIRST)
        body = self.rng.randbytes(n * (w - 1)).translate(TO_PRINTABLE)
        step = w - 1
        return [firsts[i : i + 1] + body[i * step : (i + 1) * step] for i in range(n)]

    def one(self):
        return self.batch(1)[0]


class SourceLines:
    """Lines that look like C code; a share of them is one of a few repeated lines."""

    TEMPLATES = [
        "{ind}int n{a} = f{b}(a{c}, {d});",
        "{ind}if (x{a} > {d}) {{",
        "{ind}s{a} += t{b}[{c}];",
        "{ind}// step {a}: adjust w{b} by {d}",
        "static int func_{a}(int a{b}, int b{c})",
        "{ind}for (int i = 0; i < {d}; ++i)",
        "{ind}value_{a} = value_{b} * {c} + {d};",
        "{ind}call_{a}(&item_{b}, {c});",
    ]
    INDENTS = ["", "    ", "        ", "            "]

    def __init__(self, rng, repeated_share=0.30):
        self.rng = rng
        self.repeated_share = repeated_share

    def one(self):
        r = self.rng
        if r.random() < self.repeated_share:
            return r.choice(REPEATED)
        t = r.choice(self.TEMPLATES)
        return t.format(
            ind=r.choice(self.INDENTS),
            a=r.randrange(100000),
            b=r.randrange(1000),
            c=r.randrange(100),
            d=r.randrange(100000),
        ).encode()

    def batch(self, n):
        return [self.one() for _ in range(n)]


def make_edits(rng, n_lines, rate, fresh, mix=(0.4, 0.3, 0.3)):
    """Pick round(n_lines * rate) distinct positions, each a change, deletion or insertion.

    Returns {position: (op, text)}; op is 'c' (replace the line), 'd' (drop it) or
    'i' (put text before it)."""
    k = round(n_lines * rate)
    positions = rng.sample(range(n_lines), k) if k else []
    edits = {}
    for p in positions:
        edits[p] = pick_edit(rng, fresh, mix)
    return edits


def pick_edit(rng, fresh, mix):
    x = rng.random()
    if x < mix[0]:
        return ("c", fresh.one())
    if x < mix[0] + mix[1]:
        return ("d", None)
    return ("i", fresh.one())


def apply_edits(lines, edits):
    out = []
    append = out.append
    get = edits.get
    for i, line in enumerate(lines):
        e = get(i)
        if e is None:
            append(line)
        elif e[0] == "c":
            append(e[1])
        elif e[0] == "i":
            append(e[1])
            append(line)
        # 'd': the line is left out
    return out


def write_lines(path, lines):
    with open(path, "wb") as f:
        if lines:
            f.write(b"\n".join(lines))
            f.write(b"\n")


def gen_a(rng, args):
    n = scaled(args.lines_a, args.scale)
    src = RandomLines(rng)
    first = src.batch(n)
    edits = make_edits(rng, n, args.edit_rate, src)
    return {"a1.txt": first, "a2.txt": apply_edits(first, edits)}, {
        "lines": n,
        "edits": len(edits),
    }


def gen_b(rng, args):
    n = scaled(args.lines_b, args.scale)
    src = SourceLines(rng)
    first = src.batch(n)
    edits = make_edits(rng, n, args.edit_rate, src)
    repeated = sum(1 for line in first if line in REPEATED)
    return {"b1.txt": first, "b2.txt": apply_edits(first, edits)}, {
        "lines": n,
        "edits": len(edits),
        "repeated_lines": repeated,
    }


def gen_c(rng, args):
    n = scaled(args.lines_c, args.scale)
    block = min(scaled(args.block_c, args.scale), n)
    start = min(n // 5, n - block)
    first = RandomLines(rng).batch(n)
    # The block goes from near the start to the end of the file.
    second = first[:start] + first[start + block :] + first[start : start + block]
    return {"c1.txt": first, "c2.txt": second}, {
        "lines": n,
        "block": block,
        "block_from": start + 1,
        "block_to_after": n - block,
    }


def gen_m(rng, args):
    n = scaled(args.lines_m, args.scale)
    src = RandomLines(rng)
    pred = src.batch(n)
    first_edits = make_edits(rng, n, args.edit_rate, src)
    k = round(n * args.edit_rate)
    n_overlap = min(round(k * args.overlap), len(first_edits))
    second_edits = {}
    same = adjacent = identical = 0
    # Some of the second file's edits land on the first file's edited lines or right next
    # to them, so that the merge meets conflicts and identical changes.
    for p in rng.sample(sorted(first_edits), n_overlap):
        if rng.random() < 0.5:
            if rng.random() < 0.5:
                second_edits[p] = first_edits[p]
                identical += 1
            else:
                second_edits[p] = pick_edit(rng, src, (0.4, 0.3, 0.3))
            same += 1
        else:
            q = p + rng.choice((-1, 1))
            if 0 <= q < n and q not in second_edits:
                second_edits[q] = pick_edit(rng, src, (0.4, 0.3, 0.3))
                adjacent += 1
    while len(second_edits) < k:
        p = rng.randrange(n)
        if p not in second_edits and p not in first_edits:
            second_edits[p] = pick_edit(rng, src, (0.4, 0.3, 0.3))
    files = {
        "m_pred.txt": pred,
        "m_first.txt": apply_edits(pred, first_edits),
        "m_second.txt": apply_edits(pred, second_edits),
    }
    return files, {
        "lines": n,
        "first_edits": len(first_edits),
        "second_edits": len(second_edits),
        "second_on_same_line": same,
        "second_identical_to_first": identical,
        "second_on_adjacent_line": adjacent,
    }


def gen_i(rng, args):
    n = scaled(args.lines_i, args.scale)
    src = RandomLines(rng)
    first = [b"}"] * n
    for p in rng.sample(range(n), min(n, 20)):
        first[p] = src.one()
    second = list(first)
    # A few of the distinct lines change and a few new ones come in.
    for p in rng.sample(range(n), min(n, 10)):
        second[p] = src.one()
    for p in sorted(rng.sample(range(n), min(n, 10)), reverse=True):
        second.insert(p, src.one())
    return {"i1.txt": first, "i2.txt": second}, {"lines": n}


def gen_e(rng, args):
    n = scaled(args.lines_e, args.scale)
    return {"e1.txt": [b""] * n, "e2.txt": [b""] * (n + 1)}, {"lines": n}


def gen_s(rng, args):
    n = scaled(args.lines_s, args.scale)
    first = RandomLines(rng).batch(n)
    second = list(first)
    rng.shuffle(second)
    return {"s1.txt": first, "s2.txt": second}, {"lines": n}


def gen_r(rng, args):
    n = scaled(args.lines_r, args.scale)
    first = RandomLines(rng).batch(n)
    return {"r1.txt": first, "r2.txt": first[::-1]}, {"lines": n}


def gen_v(rng, args):
    n = scaled(args.lines_v, args.scale)
    block = min(300, n)
    start = n // 10
    first = RandomLines(rng).batch(n)
    rest = first[:start] + first[start + block :]
    to = min(len(rest), start + (n * 8) // 10)
    second = rest[:to] + first[start : start + block] + rest[to:]
    return {"v1.txt": first, "v2.txt": second}, {"lines": n, "block": block, "from": start + 1, "to_after": to}


def gen_t(rng, args):
    return {"t1.txt": [b"a", b"b", b"c"], "t2.txt": [b"a", b"x", b"c", b"d"]}, {"lines": 3}


GENERATORS = {
    "a": gen_a,
    "b": gen_b,
    "c": gen_c,
    "m": gen_m,
    "i": gen_i,
    "e": gen_e,
    "s": gen_s,
    "r": gen_r,
    "v": gen_v,
    "t": gen_t,
}


def scaled(n, scale):
    return max(1, int(round(n * scale)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "out", "inputs"), help="output folder (default: bench/out/inputs)")
    ap.add_argument("--sets", default="a,b,c,m", help="comma-separated sets to write (default: a,b,c,m)")
    ap.add_argument("--seed", type=int, default=20240601, help="base seed (default: 20240601)")
    ap.add_argument("--scale", type=float, default=1.0, help="multiply every line count by this (default: 1)")
    ap.add_argument("--lines-a", type=int, default=1_000_000)
    ap.add_argument("--lines-b", type=int, default=200_000)
    ap.add_argument("--lines-c", type=int, default=50_000)
    ap.add_argument("--block-c", type=int, default=20_000, help="lines moved in set c")
    ap.add_argument("--lines-m", type=int, default=1_000_000)
    ap.add_argument("--lines-i", type=int, default=200_000)
    ap.add_argument("--lines-e", type=int, default=1_000_000)
    ap.add_argument("--lines-s", type=int, default=100_000)
    ap.add_argument("--lines-r", type=int, default=100_000)
    ap.add_argument("--lines-v", type=int, default=100_000)
    ap.add_argument("--edit-rate", type=float, default=0.01, help="share of lines edited (default: 0.01)")
    ap.add_argument("--overlap", type=float, default=0.2, help="share of the second file's edits in set m placed on or next to the first's (default: 0.2)")
    ap.add_argument("--force", action="store_true", help="write the sets even when the manifest says they are current")
    ap.add_argument("-q", "--quiet", action="store_true")
    args = ap.parse_args()

    sets = [s.strip() for s in args.sets.split(",") if s.strip()]
    for s in sets:
        if s not in GENERATORS:
            ap.error(f"unknown set '{s}' (choose from {', '.join(GENERATORS)})")

    os.makedirs(args.out, exist_ok=True)
    manifest_path = os.path.join(args.out, "manifest.json")
    try:
        with open(manifest_path) as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        manifest = {}

    common = {"seed": args.seed, "scale": args.scale, "edit_rate": args.edit_rate}
    per_set = {
        "a": {"lines_a": args.lines_a},
        "b": {"lines_b": args.lines_b},
        "c": {"lines_c": args.lines_c, "block_c": args.block_c},
        "m": {"lines_m": args.lines_m, "overlap": args.overlap},
        "i": {"lines_i": args.lines_i},
        "e": {"lines_e": args.lines_e},
        "s": {"lines_s": args.lines_s},
        "r": {"lines_r": args.lines_r},
        "v": {"lines_v": args.lines_v},
        "t": {},
    }
    for s in sets:
        params = dict(common, **per_set[s], generator=1)
        old = manifest.get(s)
        if (
            not args.force
            and old
            and old.get("params") == params
            and all(os.path.exists(os.path.join(args.out, name)) for name in old.get("files", {}))
        ):
            if not args.quiet:
                print(f"set {s}: current, not written again ({args.out})")
            continue
        t0 = time.perf_counter()
        # Each set has its own stream so that one set does not change with another's options.
        rng = random.Random(f"{args.seed}/{s}")
        files, info = GENERATORS[s](rng, args)
        sizes = {}
        for name, lines in files.items():
            path = os.path.join(args.out, name)
            write_lines(path, lines)
            sizes[name] = os.path.getsize(path)
        manifest[s] = {"params": params, "files": sizes, "info": info}
        with open(manifest_path + ".tmp", "w") as f:
            json.dump(manifest, f, indent=2, sort_keys=True)
        os.replace(manifest_path + ".tmp", manifest_path)
        if not args.quiet:
            took = time.perf_counter() - t0
            desc = ", ".join(f"{k}={v}" for k, v in info.items())
            print(f"set {s}: {desc}; {sum(sizes.values())} bytes in {took:.2f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
