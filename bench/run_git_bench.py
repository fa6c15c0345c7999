#!/usr/bin/env python3
"""Quorlex as a merge tool for git, in figures.

1. Neighbouring edits: on the generated merges of gen_git_merges.py, how many git resolves
   (git merge-file) and how many Quorlex resolves (quorlex-cli -o, exit status 0); every
   result Quorlex calls clean is checked to keep every line either side added, in order,
   and compared with the predecessor with both sides' edits applied.
2. --auto: the windowed program's --auto -o on the clean 1,000,000-line three-way set
   against quorlex-cli -o on the same files (target: at most 1.2 times). --auto is also run
   once where no Qt platform can be loaded, to show that it makes no window.

Usage: bench/run_git_bench.py [--bin build/bin] [--out bench/out/git] [--runs N] [--count N]
                              [--no-timing]
Exit status 1 when a result called clean lost an added line or differs from both edits
applied, or the timing target was missed."""

import argparse
import difflib
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode().splitlines()


def added_lines(base, side):
    """The lines the side added against the base, in order."""
    added = []
    matcher = difflib.SequenceMatcher(a=base, b=side, autojunk=False)
    for tag, _, _, j1, j2 in matcher.get_opcodes():
        if tag in ("insert", "replace"):
            added.extend(side[j1:j2])
    return added


def is_subsequence(needles, haystack):
    it = iter(haystack)
    return all(any(n == h for h in it) for n in needles)


def neighbours(args, env):
    folder = os.path.join(args.out, "neighbours")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_git_merges.py"), "neighbours",
                    "--out", folder, "--count", str(args.count)], check=True)
    with open(os.path.join(folder, "cases.json")) as f:
        cases = json.load(f)
    cli = os.path.join(args.bin, "quorlex-cli")
    git_clean = quorlex_clean = as_expected = lost = 0
    # Per kind of pair, over the merges with that one pair only: [merges, git, quorlex].
    by_kind = {}
    for case in cases:
        d = case["folder"]
        base, ours, theirs = (os.path.join(d, n + ".txt") for n in ("base", "ours", "theirs"))
        git = subprocess.run(["git", "merge-file", "-p", ours, base, theirs],
                             capture_output=True)
        out = os.path.join(d, "quorlex.txt")
        q = subprocess.run([cli, "--line-ends=lf", "-o", out, base, ours, theirs],
                           capture_output=True, env=env)
        if q.returncode not in (0, 1):
            raise SystemExit(f"{d}: quorlex-cli failed: {q.stderr.decode()}")
        git_ok = git.returncode == 0
        q_ok = q.returncode == 0
        git_clean += git_ok
        quorlex_clean += q_ok
        if q_ok:
            result = read_lines(out)
            b = read_lines(base)
            kept = all(is_subsequence(added_lines(b, read_lines(side)), result)
                       for side in (ours, theirs))
            lost += not kept
            if not kept:
                print(f"  LOST LINES: {d}")
            if result == read_lines(os.path.join(d, "expected.txt")):
                as_expected += 1
            else:
                print(f"  CLEAN BUT NOT BOTH EDITS: {d}")
        if len(case["kinds"]) == 1:
            k = by_kind.setdefault(case["kinds"][0].replace(" (swapped)", ""), [0, 0, 0])
            k[0] += 1
            k[1] += git_ok
            k[2] += q_ok
    print(f"Neighbouring edits: {len(cases)} generated merges")
    print(f"  git merge-file resolves  {git_clean:4d}")
    print(f"  quorlex-cli resolves     {quorlex_clean:4d}")
    print(f"  of these, every added line kept: {quorlex_clean - lost} (lost lines in {lost})")
    print(f"  of these, equal to both edits applied: {as_expected}")
    print("  by kind of pair (merges with that single pair: git clean / quorlex clean):")
    for kind, (n, g, q) in sorted(by_kind.items()):
        print(f"    {kind:28s} {n:3d} merges: {g:3d} / {q:3d}")
    if quorlex_clean == 0:
        print("  no merge was clean, so the checks above said nothing")
    return lost == 0 and as_expected == quorlex_clean and quorlex_clean > 0


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(cmd, env):
    """Wall time and processor time (user + system) of one run."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)}: exit status {done.returncode}: {done.stderr.decode()}")
    return elapsed, cpu_of_children() - cpu


def auto_timing(args, env):
    folder = os.path.join(args.out, "clean")
    names = [os.path.join(folder, f"clean_{n}.txt") for n in ("base", "ours", "theirs")]
    if not all(os.path.exists(n) for n in names):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_git_merges.py"), "clean",
                        "--out", folder], check=True)
    out_auto = os.path.join(folder, "auto.out")
    out_cli = os.path.join(folder, "cli.out")
    auto = [os.path.join(args.bin, "quorlex"), "--auto", "-o", out_auto, *names]
    cli = [os.path.join(args.bin, "quorlex-cli"), "-o", out_cli, *names]

    # No window: the program cannot make one here and still succeeds.
    windowless = dict(env, QT_QPA_PLATFORM="no-such-platform")
    timed(auto, windowless)
    timed(cli, env)
    with open(out_auto, "rb") as a, open(out_cli, "rb") as c:
        if a.read() != c.read():
            raise SystemExit("--auto and quorlex-cli -o wrote different results")

    times = {"auto": [], "cli": []}
    cpus = {"auto": [], "cli": []}
    for r in range(args.runs):
        # Alternating order, so that a drift of the machine hits both alike.
        order = [("auto", auto), ("cli", cli)] if r % 2 == 0 else [("cli", cli), ("auto", auto)]
        for name, cmd in order:
            wall, cpu = timed(cmd, env)
            times[name].append(wall)
            cpus[name].append(cpu)
    med = {k: statistics.median(v) for k, v in times.items()}
    cpu = {k: statistics.median(v) for k, v in cpus.items()}
    print(f"--auto on the clean 1,000,000-line three-way set ({args.runs} runs, median):")
    for k, label in [("auto", "quorlex --auto -o"), ("cli", "quorlex-cli -o   ")]:
        spread = f"{min(times[k]) * 1000:.0f}-{max(times[k]) * 1000:.0f}"
        print(f"  {label}  {med[k] * 1000:7.0f} ms wall (range {spread} ms), "
              f"{cpu[k] * 1000:7.0f} ms user+system")
    ratio = med["auto"] / med["cli"]
    print(f"  ratio of wall times {ratio:.3f} (target at most 1.2): "
          f"{'met' if ratio <= 1.2 else 'MISSED'}; of processor times "
          f"{cpu['auto'] / cpu['cli']:.3f}")
    return ratio <= 1.2


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bin"))
    parser.add_argument("--out", default=os.path.join(HERE, "out", "git"))
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--count", type=int, default=240)
    parser.add_argument("--no-timing", action="store_true",
                        help="only the neighbouring edits (what the test suite runs)")
    args = parser.parse_args()
    env = dict(os.environ)
    # Neither the user's profile nor a display plays a part.
    env["XDG_CONFIG_HOME"] = os.path.join(args.out, "config")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.makedirs(args.out, exist_ok=True)
    ok = neighbours(args, env)
    if not args.no_timing:
        ok = auto_timing(args, env) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
