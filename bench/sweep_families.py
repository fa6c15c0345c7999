#!/usr/bin/env python3
"""Sweep input shapes the other benches leave out, against the peers, one interleaved run each.

  taskset -c 13,14 bench/sweep_families.py [--sizes 1,25] [--families F,...] [-n RUNS]
                                           [--cli PATH] [--out DIR] [--list]

Each family is written at each size (megabytes a file, roughly) under OUT/sweep/ and its
commands run in one interleaved loop (every round runs each command once, the order
rotated from round to round, output to /dev/null). Wall time is the median of the rounds;
peak resident memory comes from the kernel's accounting of each child (wait4), so no
extra process runs around a command. Printed for each family and size:

  - each command's median and least time and its peak memory;
  - the ratios of quorlex-cli's commands to the peer named beside them: --difftext to
    `diff -D`, the listing to plain `diff` and to `git diff --no-index`, the coloured
    listing (changed characters marked) to `diff --color` and `git diff --color-words`, a merge to
    `diff3 -m` and to `git merge-file -p`; --work-harder, --refine and -b to the same peer;
  - quorlex-cli's peak memory over the inputs' size, and over the peer's peak;
  - "TROUBLE" for an exit status that means trouble or a signal, "WRONG" where a check
    of the output fails (a difference text must give back both files when read as
    preprocessor conditionals; a merge where one side equals the predecessor must give
    the other side).

Two files: quorlex-cli and diff exit 0 or 1, git diff 0 or 1; a merge: diff3 0 or 1,
git merge-file its number of conflicts. A family whose files quorlex-cli refuses (a NUL
byte) is listed with its message instead of ratios.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import check_difftext  # noqa: E402

PRINTABLE = bytes(c for c in range(0x20, 0x7F) if c != ord("#"))
TO_PRINTABLE = bytes(PRINTABLE[b % len(PRINTABLE)] for b in range(256))
MB = 1 << 20


def rand_lines(rng, n, width):
    body = rng.randbytes(n * width).translate(TO_PRINTABLE)
    return [body[i * width:(i + 1) * width] for i in range(n)]


def edit_line(rng, line):
    if not line:
        return b"x"
    p = rng.randrange(len(line))
    c = PRINTABLE[(PRINTABLE.index(line[p]) + 1) % len(PRINTABLE)] if line[p] in PRINTABLE else 0x41
    return line[:p] + bytes([c]) + line[p + 1:]


def scattered(rng, lines, rate):
    out = list(lines)
    for i in rng.sample(range(len(out)), max(1, int(len(out) * rate))):
        out[i] = edit_line(rng, out[i])
    return out


def join(lines, end=b"\n", last=True):
    if not lines:
        return b""
    return end.join(lines) + (end if last else b"")


# Each family: (size in bytes, rng) -> (list of file contents, flags).
# Flags: "merge" (three files), "b" (run -b), "refine", "harder" (default on for two files),
# "identity" (for a merge: the result must equal the file at that index).

def fam_long10k(size, rng):
    n = max(4, size // 10240)
    a = rand_lines(rng, n, 10239)
    return [join(a), join(scattered(rng, a, 0.01))], {}


def fam_long1m(size, rng):
    n = max(2, size // MB)
    a = rand_lines(rng, n, MB - 1)
    return [join(a), join(scattered(rng, a, 0.1))], {}


def fam_oneline(size, rng):
    a = rand_lines(rng, 1, size)[0]
    return [a, edit_line(rng, a)], {}


def fam_oneline_same(size, rng):
    a = rand_lines(rng, 1, size)[0]
    return [a, a], {}


def lines40(size, rng, width=40):
    return rand_lines(rng, max(2, size // (width + 1)), width)


def fam_crlf(size, rng):
    a = lines40(size, rng, 39)
    return [join(a, b"\r\n"), join(scattered(rng, a, 0.01), b"\r\n")], {}


def fam_mixed_ends(size, rng):
    a = lines40(size, rng, 39)
    b = scattered(rng, a, 0.01)
    ends_a = [b"\r\n" if rng.random() < 0.5 else b"\n" for _ in a]
    # The second file keeps each line's end, except one in a hundred.
    ends_b = [e if rng.random() < 0.99 else (b"\n" if e == b"\r\n" else b"\r\n") for e in ends_a]
    # Some lone CRs inside lines, which stay in a line's text.
    b = [l[:10] + b"\r" + l[11:] if rng.random() < 0.01 else l for l in b]
    return [b"".join(l + e for l, e in zip(a, ends_a)),
            b"".join(l + e for l, e in zip(b, ends_b))], {}


def fam_high_bytes(size, rng):
    # Bytes that are not UTF-8 (0x80-0xFF, 0xFF among them), control bytes, no NUL, no LF.
    def line():
        return rng.randbytes(40).translate(bytes(b if b not in (0, 10, 13, 26) else 0xFF for b in range(256)))
    n = max(2, size // 41)
    a = [line() for _ in range(n)]
    a = [b"x" + l if l[:1] in (b"#", b"\x01") else l for l in a]
    return [join(a), join(scattered(rng, a, 0.01))], {}


def fam_ctrlz(size, rng):
    # A byte 26 (Ctrl-Z) inside lines; GNU diff takes it as any other byte.
    a = lines40(size, rng)
    a = [l[:20] + b"\x1a" + l[21:] if i % 1000 == 500 else l for i, l in enumerate(a)]
    return [join(a), join(scattered(rng, a, 0.01))], {}


def fam_nul(size, rng):
    a = lines40(size, rng)
    a[len(a) // 2] = b"\0" + a[len(a) // 2][1:]
    return [join(a), join(scattered(rng, a, 0.01))], {}


def fam_nocommon(size, rng):
    return [join(lines40(size, rng)), join(lines40(size, rng))], {}


def fam_identical(size, rng):
    a = join(lines40(size, rng))
    return [a, a], {}


def fam_end_only(size, rng):
    a = lines40(size, rng)
    return [join(a), join(a[:-1] + [edit_line(rng, a[-1])])], {}


def fam_start_only(size, rng):
    a = lines40(size, rng)
    return [join(a), join([edit_line(rng, a[0])] + a[1:])], {}


def fam_append(size, rng):
    a = lines40(size, rng)
    return [join(a), join(a + lines40(size // 100, rng))], {}


def fam_every_other(size, rng):
    a = lines40(size, rng)
    return [join(a), join([edit_line(rng, l) if i % 2 else l for i, l in enumerate(a)])], {}


def fam_tiny_distinct(size, rng):
    # Short distinct lines: decimal numbers in a random order.
    n = max(2, size // 8)
    a = [b"%d" % v for v in rng.sample(range(10 * n), n)]
    b = list(a)
    for i in rng.sample(range(n), max(1, n // 100)):
        b[i] = b"%d" % (10 * n + i)
    return [join(a), join(b)], {}


def fam_tiny_alphabet(size, rng):
    # Lines of one letter from 26, so every line repeats: the candidate pairs are many.
    n = max(2, size // 2)
    a = [bytes([97 + rng.randrange(26)]) for _ in range(n)]
    return [join(a), join(scattered(rng, a, 0.01))], {}


def fam_whitespace(size, rng):
    a = lines40(size, rng, 36)
    b = []
    for l in a:
        r = rng.random()
        b.append(b"  " + l if r < 0.15 else l + b"\t " if r < 0.3 else l)
    b = scattered(rng, b, 0.01)
    return [join(a), join(b)], {"b": True}


def fam_alike_lines(size, rng):
    # Every line changed in a few dozen places: the changed characters of each pair are
    # searched for (a coloured listing), up to the most edits that search makes.
    a = rand_lines(rng, max(2, size // 2001), 2000)
    b = []
    for l in a:
        l = bytearray(l)
        for _ in range(rng.randrange(20, 140)):
            p = rng.randrange(len(l))
            if rng.random() < 0.5:
                l[p] = PRINTABLE[rng.randrange(len(PRINTABLE))]
            else:
                del l[p]
        b.append(bytes(l))
    return [join(a), join(b)], {}


def fam_unrelated_lines(size, rng):
    # Lines just short enough to be compared character by character, with nothing alike.
    n = max(2, size // 10000)
    return [join(rand_lines(rng, n, 9999)), join(rand_lines(rng, n, 9999))], {}


def fam_many_edits(size, rng):
    # Lines of a few hundred to 2000 bytes over alphabets of 2 to 90 bytes, each edited in
    # 0 to 220 places (bytes inserted, deleted or replaced, blocks of up to 20 bytes
    # moved): from pairs a few edits apart to pairs past the most edits the changed
    # characters' search makes, where small alphabets make its common runs short. No
    # blanks, so that each line is one word to git diff --color-words.
    a, b = [], []
    total = 0
    while total < size or len(a) < 2:
        alphabet = PRINTABLE[1:1 + rng.choice([2, 4, 20, 90])]
        line = bytes(rng.choice(alphabet) for _ in range(rng.randrange(200, 2001)))
        l = bytearray(line)
        for _ in range(rng.randrange(0, 221)):
            p = rng.randrange(len(l) + 1)
            k = rng.randrange(4)
            if k == 0:
                l[p:p] = bytes([rng.choice(alphabet)])
            elif k == 1:
                del l[p:p + 1]
            elif k == 2 and p < len(l):
                l[p] = rng.choice(alphabet)
            elif k == 3:
                block = l[p:p + rng.randrange(1, 21)]
                del l[p:p + len(block)]
                q = rng.randrange(len(l) + 1)
                l[q:q] = block
        a.append(line)
        b.append(bytes(l))
        total += len(line) + 1
    return [join(a), join(b)], {}


def fam_one_byte(size, rng):
    return [b"a", b"b"], {"tiny": True}


def merge_base(size, rng):
    return lines40(size, rng)


def fam_m_conflicts(size, rng):
    p = merge_base(size, rng)
    a = [edit_line(rng, l) if i % 2 else l for i, l in enumerate(p)]
    b = [edit_line(rng, edit_line(rng, l)) if i % 2 else l for i, l in enumerate(p)]
    return [join(p), join(a), join(b)], {"merge": True}


def fam_m_side_same(size, rng):
    p = merge_base(size, rng)
    return [join(p), join(p), join(scattered(rng, p, 0.01))], {"merge": True, "identity": 2}


def fam_m_all_same(size, rng):
    p = join(merge_base(size, rng))
    return [p, p, p], {"merge": True, "identity": 1}


def fam_m_empty_pred(size, rng):
    return [b"", join(lines40(size, rng)), join(lines40(size, rng))], {"merge": True}


def fam_m_empty_pred_same(size, rng):
    a = join(lines40(size, rng))
    return [b"", a, a], {"merge": True}


def fam_m_one_byte(size, rng):
    return [b"a", b"b", b"c"], {"merge": True, "tiny": True}


FAMILIES = {
    "long10k": (fam_long10k, "lines of 10 KB, 1% of them with one byte changed"),
    "long1m": (fam_long1m, "lines of 1 MB, 10% of them with one byte changed"),
    "oneline": (fam_oneline, "one huge line without a line feed, one byte changed"),
    "oneline_same": (fam_oneline_same, "one huge line without a line feed, both the same"),
    "crlf": (fam_crlf, "CR LF line ends, 1% edits"),
    "mixed_ends": (fam_mixed_ends, "CR LF and LF mixed, 1% of ends changed, lone CRs"),
    "high_bytes": (fam_high_bytes, "bytes that are not UTF-8 (0x80-0xFF), control bytes"),
    "ctrlz": (fam_ctrlz, "a Ctrl-Z byte in one line of a thousand"),
    "nul": (fam_nul, "a NUL byte in the middle (refused by quorlex-cli)"),
    "nocommon": (fam_nocommon, "no line in common"),
    "identical": (fam_identical, "identical files"),
    "end_only": (fam_end_only, "only the last line changed"),
    "start_only": (fam_start_only, "only the first line changed"),
    "append": (fam_append, "1% of lines appended at the end"),
    "every_other": (fam_every_other, "every other line changed"),
    "tiny_distinct": (fam_tiny_distinct, "short distinct lines (numbers), 1% changed"),
    "tiny_alphabet": (fam_tiny_alphabet, "one-letter lines from 26 letters, 1% changed"),
    "whitespace": (fam_whitespace, "30% of lines differ only in leading/trailing blanks (-b)"),
    "alike_lines": (fam_alike_lines, "lines of 2000 bytes, each changed in 20-140 places"),
    "unrelated_lines": (fam_unrelated_lines, "lines of 9999 bytes, each replaced by another"),
    "many_edits": (fam_many_edits, "lines of 200-2000 bytes, alphabets of 2-90, 0-220 edits and moves"),
    "one_byte": (fam_one_byte, "two files of one byte"),
    "m_conflicts": (fam_m_conflicts, "merge: both sides change every other line, differently"),
    "m_side_same": (fam_m_side_same, "merge: the first side equals the predecessor"),
    "m_all_same": (fam_m_all_same, "merge: all three files the same"),
    "m_empty_pred": (fam_m_empty_pred, "merge: an empty predecessor, two different sides"),
    "m_empty_pred_same": (fam_m_empty_pred_same, "merge: an empty predecessor, both sides the same"),
    "m_one_byte": (fam_m_one_byte, "merge: three files of one byte"),
}

# Sizes past which a family takes the peers minutes: diff -D takes 26 s on tiny_alphabet
# at 25 MB a file.
LARGEST_MB = {"tiny_alphabet": 5}
TINY_BATCH = 100
TIMEOUT = 120  # seconds; a family where a command takes longer is reported, not timed


def commands(q, files, flags):
    """(name, argv, peer name or None, accepted statuses, check) for one family."""
    out = []
    if flags.get("merge"):
        p, a, b = files
        out.append(("diff3 -m", ["diff3", "-m", a, p, b], None, (0, 1), None))
        out.append(("git merge-file -p", ["git", "merge-file", "-p", a, p, b], None, range(0, 128), None))
        out.append(("q listing", [q, p, a, b], ["diff3 -m", "git merge-file -p"], (0, 1), None))
        out.append(("q --result", [q, "--result", "--line-ends=lf", p, a, b],
                    ["diff3 -m", "git merge-file -p"], (0, 1),
                    ("identity", flags["identity"]) if "identity" in flags else None))
        out.append(("q --work-harder", [q, "--work-harder", p, a, b], ["diff3 -m"], (0, 1), None))
        out.append(("q --refine", [q, "--refine", p, a, b], ["diff3 -m"], (0, 1), None))
        return out
    a, b = files
    out.append(("diff -D", ["diff", "-D", "__QUORLEX__", a, b], None, (0, 1), None))
    out.append(("diff", ["diff", a, b], None, (0, 1), None))
    out.append(("git diff", ["git", "diff", "--no-index", "--no-color", "--no-ext-diff", a, b],
                None, (0, 1), None))
    out.append(("diff --color", ["diff", "--color=always", a, b], None, (0, 1), None))
    out.append(("git diff --color-words", ["git", "diff", "--no-index", "--color-words",
                                           "--no-ext-diff", a, b], None, (0, 1), None))
    out.append(("q --difftext", [q, "--difftext", a, b], ["diff -D"], (0, 1), ("difftext",)))
    out.append(("q listing", [q, a, b], ["diff", "git diff"], (0, 1), None))
    out.append(("q --color", [q, "--color=always", a, b], ["diff --color", "git diff --color-words"],
                (0, 1), None))
    out.append(("q --work-harder", [q, "--work-harder", "--difftext", a, b], ["diff -D"], (0, 1),
                ("difftext",)))
    out.append(("q --refine", [q, "--refine", "--difftext", a, b], ["diff -D"], (0, 1),
                ("difftext",)))
    if flags.get("b"):
        out.append(("diff -b -D", ["diff", "-b", "-D", "__QUORLEX__", a, b], None, (0, 1), None))
        out.append(("q -b --difftext", [q, "-b", "--difftext", a, b], ["diff -b -D"], (0, 1), None))
        out.append(("q -b --work-harder", [q, "-b", "--work-harder", "--difftext", a, b],
                    ["diff -b -D"], (0, 1), None))
    return out


def run_once(argv, stdout, batch=1):
    """Wall seconds of batch runs of argv."""
    start = time.perf_counter()
    for _ in range(batch):
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, cwd="/")
    return time.perf_counter() - start


def peak_kib(argv, stdout):
    """Peak resident KiB and exit status of one run, as /usr/bin/time reports them (a
    child of this process would count this process's own pages from before its exec)."""
    try:
        res = subprocess.run(["/usr/bin/time", "-f", "%x %M"] + argv, stdout=stdout,
                             stderr=subprocess.PIPE, cwd="/", timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return 0, None
    last = res.stderr.strip().split(b"\n")[-1].split()
    status, kib = int(last[0]), int(last[1])
    if b"terminated by signal" in res.stderr:
        status = -1
    return kib, status


def loaded(path):
    """The text quorlex-cli compares: a CR LF pair reads as LF, a Ctrl-Z ends the text."""
    with open(path, "rb") as f:
        return f.read().split(b"\x1a")[0].replace(b"\r\n", b"\n")


def check(kind, argv, files, tmp):
    """None when the output is right, else a short reason."""
    res = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd="/")
    if kind[0] == "difftext":
        text = res.stdout
        try:
            first, second = check_difftext.select(check_difftext.split(text))
        except ValueError as e:
            return str(e)
        for want, got in ((files[0], first), (files[1], second)):
            lines = loaded(want).split(b"\n")
            if lines and lines[-1] == b"":
                lines.pop()
            if lines != got:
                return "difference text does not give back %s" % os.path.basename(want)
        return None
    if kind[0] == "identity":
        want = loaded(files[kind[1]])
        if want and not want.endswith(b"\n"):
            want += b"\n"
        if res.stdout != want:
            return "merge result is not %s" % os.path.basename(files[kind[1]])
        return None
    return None


def measure(name, size, files, flags, args):
    cmds = commands(args.cli, files, flags)
    batch = TINY_BATCH if flags.get("tiny") else 1
    inputs = sum(os.path.getsize(f) for f in files)
    for f in files:  # into the page cache
        with open(f, "rb") as fh:
            while fh.read(1 << 24):
                pass
    times = [[] for _ in cmds]
    peaks = [0 for _ in cmds]
    bad = ["" for _ in cmds]
    with open(os.devnull, "wb") as null:
        for k, (_, argv, _, ok, _) in enumerate(cmds):  # warm-up, statuses, peak memory
            peaks[k], st = peak_kib(argv, null)
            if st is None:
                print("\n== %s: %s took more than %d s, not timed" % (name, " ".join(argv), TIMEOUT))
                return None
            if st not in ok:
                bad[k] = "TROUBLE(status %d)" % st
        for r in range(args.runs):
            for k in range(len(cmds)):
                i = (k + r) % len(cmds)
                times[i].append(run_once(cmds[i][1], null, batch) / batch)
    for k, c in enumerate(cmds):
        if c[4] and not bad[k]:
            why = check(c[4], c[1], files, args.work)
            if why:
                bad[k] = "WRONG(%s)" % why
    med = {c[0]: statistics.median(t) for c, t in zip(cmds, times)}
    peak = {c[0]: p for c, p in zip(cmds, peaks)}
    print("\n== %s, %.1f MB inputs%s: %s" % (name, inputs / MB, " (times per run of %d)" % batch
                                              if batch > 1 else "", FAMILIES[name][1]))
    for k, (cname, argv, peers, _, _) in enumerate(cmds):
        line = "  %-20s %9.2f ms  least %9.2f  %8.1f MB" % (
            cname, med[cname] * 1000, min(times[k]) * 1000, peaks[k] / 1024)
        if peers:
            line += "  " + "  ".join("%.2f x %s" % (med[cname] / med[p], p) for p in peers)
            line += "  mem %.2f x inputs, %.2f x %s" % (
                peaks[k] * 1024 / max(inputs, 1), peaks[k] / max(peak[peers[0]], 1), peers[0])
            slow = [p for p in peers if med[cname] > med[p]]
            if slow:
                line += "  SLOWER"
        if bad[k]:
            line += "  " + bad[k]
        print(line, flush=True)
    return cmds, med, peak, bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sizes", default="1,25", help="megabytes a file, comma-separated")
    ap.add_argument("--families", default=",".join(FAMILIES))
    ap.add_argument("-n", "--runs", type=int, default=5)
    ap.add_argument("--cli", default=os.path.join(REPO, "build/bin/quorlex-cli"))
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--seed", type=int, default=20261222)
    ap.add_argument("--list", action="store_true", help="list the families and stop")
    args = ap.parse_args()
    if args.list:
        for k, (_, d) in FAMILIES.items():
            print("%-18s %s" % (k, d))
        return
    args.cli = os.path.abspath(args.cli)
    args.work = os.path.join(args.out, "sweep")
    os.makedirs(args.work, exist_ok=True)
    print("cli %s, CPUs %s, %d rounds" % (args.cli, sorted(os.sched_getaffinity(0)), args.runs))
    for name in args.families.split(","):
        gen, _ = FAMILIES[name]
        sizes = [float(s) for s in args.sizes.split(",")]
        for size in sizes:
            if size > LARGEST_MB.get(name, size):
                print("\n== %s at %g MB left out (at most %g MB)" % (name, size, LARGEST_MB[name]))
                continue
            rng = random.Random("%d-%s-%s" % (args.seed, name, size))
            contents, flags = gen(int(size * MB), rng)
            if flags.get("tiny") and size != sizes[0]:
                continue

            files = []
            for i, data in enumerate(contents):
                path = os.path.join(args.work, "%s_%g_%d.txt" % (name, size, i))
                if not os.path.exists(path) or open(path, "rb").read() != data:
                    with open(path, "wb") as f:
                        f.write(data)
                files.append(path)
            measure(name, size, files, flags, args)


if __name__ == "__main__":
    main()
