#!/usr/bin/env python3
"""The coloured listing on every shape of sweep_families.py, against its peers, in one
interleaved loop a shape.

  taskset -c 13,14 bench/sweep_color.py [--sizes 1,25] [--families F,...] [-n RUNS]
                                        [--cli PATH] [--before PATH] [--out DIR]

For each two-file family and size (the same files as sweep_families.py writes, under
OUT/sweep/): `diff --color=always`, `git diff --no-index --color-words`, quorlex-cli
--color=always, and with --before the same for another build. Every round runs each
command once, output to /dev/null, the order rotated from round to round; printed are the
medians, the least times and the ratios of quorlex-cli's median to each peer's (and to
the other build's). With --before the two builds' outputs and exit statuses are compared
once per shape (also with -b and both ways round), and a difference is reported as
DIFFERENT. Merges have no peer that colours three files; with --before they are timed
and compared against the other build alone. A last table lists every ratio.
"""

import argparse
import hashlib
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sweep_families  # noqa: E402

MB = sweep_families.MB


def digest(argv):
    res = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd="/")
    return hashlib.md5(res.stdout).hexdigest(), res.returncode


def files_of(name, size, work, seed):
    """The family's files, written as sweep_families.py writes them."""
    gen, _ = sweep_families.FAMILIES[name]
    rng = random.Random("%d-%s-%s" % (seed, name, size))
    contents, flags = gen(int(size * MB), rng)
    paths = []
    for i, data in enumerate(contents):
        path = os.path.join(work, "%s_%g_%d.txt" % (name, size, i))
        if not os.path.exists(path) or os.path.getsize(path) != len(data) or \
                open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)
        paths.append(path)
    return paths, flags


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sizes", default="1,25")
    ap.add_argument("--families", default=",".join(sweep_families.FAMILIES))
    ap.add_argument("-n", "--runs", type=int, default=3)
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(HERE), "build/bin/quorlex-cli"))
    ap.add_argument("--before", default=None, help="another build to time and compare")
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--seed", type=int, default=20261222)
    args = ap.parse_args()
    work = os.path.join(args.out, "sweep")
    os.makedirs(work, exist_ok=True)
    q = os.path.abspath(args.cli)
    before = os.path.abspath(args.before) if args.before else None
    print("cli %s%s, CPUs %s, %d rounds" % (q, ", before %s" % before if before else "",
                                             sorted(os.sched_getaffinity(0)), args.runs))
    summary = []
    different = 0
    for name in args.families.split(","):
        for size in [float(s) for s in args.sizes.split(",")]:
            if size > sweep_families.LARGEST_MB.get(name, size):
                continue
            paths, flags = files_of(name, size, work, args.seed)
            if flags.get("tiny") and size != float(args.sizes.split(",")[0]):
                continue
            merge = bool(flags.get("merge"))
            cmds = []
            if not merge:
                a, b = paths
                cmds.append(("diff --color", ["diff", "--color=always", a, b]))
                cmds.append(("git --color-words", ["git", "diff", "--no-index", "--color-words",
                                                   "--no-ext-diff", a, b]))
            elif not before:
                continue
            cmds.append(("q --color", [q, "--color=always"] + paths))
            if before:
                cmds.append(("before --color", [before, "--color=always"] + paths))
                orders = [paths, paths[::-1]] if not merge else [paths, [paths[0], paths[2], paths[1]]]
                for order in orders:
                    for extra in ([], ["-b"]):
                        if digest([q, "--color=always"] + extra + order) != \
                                digest([before, "--color=always"] + extra + order):
                            print("DIFFERENT: --color=always %s" % " ".join(extra + order))
                            different += 1
            batch = sweep_families.TINY_BATCH if flags.get("tiny") else 1
            times = [[] for _ in cmds]
            with open(os.devnull, "wb") as null:
                for _, argv in cmds:  # warm-up
                    subprocess.run(argv, stdout=null, stderr=subprocess.DEVNULL, cwd="/")
                for r in range(args.runs):
                    for k in range(len(cmds)):
                        i = (k + r) % len(cmds)
                        start = time.perf_counter()
                        for _ in range(batch):
                            subprocess.run(cmds[i][1], stdout=null, stderr=subprocess.DEVNULL, cwd="/")
                        times[i].append((time.perf_counter() - start) / batch)
            med = {c[0]: statistics.median(t) for c, t in zip(cmds, times)}
            print("\n== %s, %g MB a file%s" % (name, size, " (times per run of %d)" % batch
                                                if batch > 1 else ""))
            for (cname, _), t in zip(cmds, times):
                print("  %-18s %9.2f ms  least %9.2f" % (cname, med[cname] * 1000, min(t) * 1000))
            ratios = {p: med["q --color"] / med[p] for p in med if p != "q --color"}
            print("  " + "  ".join("%.2f x %s" % (v, p) for p, v in ratios.items()), flush=True)
            summary.append((name, size, ratios))
    print("\n%-18s %5s  %12s  %17s  %14s" % ("family", "MB", "/ diff --color", "/ git --color-words",
                                             "/ before"))
    for name, size, ratios in summary:
        cell = lambda p: "%.2f" % ratios[p] if p in ratios else "-"  # noqa: E731
        print("%-18s %5g  %12s  %17s  %14s" % (name, size, cell("diff --color"),
                                              cell("git --color-words"), cell("before --color")))
    if before:
        print("\n%d outputs different from the build before" % different)
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
