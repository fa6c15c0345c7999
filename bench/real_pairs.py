#!/usr/bin/env python3
"""Large real file pairs where the rest of a file shifted past the line window or a block
moved far: changed lines and times of diff, quorlex-cli and quorlex-cli --refine.

  bench/real_pairs.py [--mirror DIR] [--repo OWNER/NAME=PATH]... [-n RUNS] [--cli PATH]
                      [--pairs NAME,...] [--families c,v,s,r] [--out DIR] [--list]

Each pair is two versions of one file from a public repository's history at fixed
commits (the table PAIRS below). A repository is looked for at PATH when --repo names it,
else at MIRROR/OWNER+NAME/repo or MIRROR/OWNER+NAME (MIRROR: --mirror, default
/work/.mirror), a git directory or a clone (`git clone https://github.com/OWNER/NAME`).
The two versions are written to OUT/inputs/real/NAME.a and NAME.b (`git show
COMMIT:PATH`); a pair whose repository is not found is left out and said so.

Per pair it reports the changed lines (the lines of both files that are not common) of
GNU diff (its '<' and '>' lines), of quorlex-cli --codes and of quorlex-cli --refine
--codes, and the wall times of `diff -D __QUORLEX__`, `quorlex-cli --difftext` and
`quorlex-cli --refine --difftext` with output to /dev/null: one warm-up run each, then N
rounds, each running every command of every pair once, the order rotated from round to
round. --families adds generated families of bench/gen_inputs.py (written when missing) to
the same table and rounds. The ratios are refined changed lines over diff's (target at most 1.05) and the
median time of the refined run over diff's (target at most 0.5). Records go to
OUT/results/real_pairs-DATE/ (table.txt, times.tsv, pairs.json).
"""

import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from changed_lines import diff_changed, quorlex_changed  # noqa: E402

# name, repository, older commit, newer commit, path, what happened between them.
PAIRS = [
    ("miniaudio-1", "mackron/miniaudio", "fa946b07bd446a1c4400f8b27227ccfb81dad1b1",
     "12be13a772226fde2b34d91c70aa513309fc3e1b", "miniaudio.h",
     "741 lines inserted, 726 deleted 24,000 lines further on: shifts to 756"),
    ("miniaudio-2", "mackron/miniaudio", "8340b65e125374d89a232f8a7812198b9c09c7f0",
     "97065d2428c5653036bb4757e478b98c00d5eb84", "miniaudio.h",
     "blocks of 402 and 741 lines inserted, 266 and 406 deleted 23,000 lines further on: shifts to 1,303"),
    ("miniaudio-3", "mackron/miniaudio", "8036bcb64d6c0cce76709227e8ceacfe44809587",
     "c0a9d3e9d3f5eb1e9432d2f58a5dda947e2c99c7", "miniaudio.h",
     "277 lines deleted near the end, smaller edits before: shifts to 455"),
    ("miniaudio-4", "mackron/miniaudio", "9dece3c89f358842ae059db0d834e73987a74ea4",
     "561e21faceba2182d00cb85915a3e07faaa82299", "miniaudio.h",
     "270 lines deleted, smaller edits after: shifts to 322"),
    ("miniaudio-5", "mackron/miniaudio", "ffa0a51d8653b1c004c1b4d81794ed2063164e65",
     "0b880d6a2c882bf843a0c5e2349b936459b18363", "miniaudio.h",
     "238 and 1,994 lines inserted, as many deleted 5,000 and 21,600 lines further on: shifts to 1,993"),
    ("json-1", "nlohmann/json", "34f8b4f7118ce49ae3f8d62bede08d9df07dd7e2",
     "b8451c236f45aacf7cbcb29354b4021b46ae9b19", "single_include/nlohmann/json.hpp",
     "the amalgamated header regenerated, its parts in another order: shifts to 2,917"),
    ("json-2", "nlohmann/json", "1816aae862912fa23b5d70043b79b8417d773086",
     "808aca41aa61e2df5fad6daa3e0df30e20f9d6e0", "single_include/nlohmann/json.hpp",
     "a 1,626-line block moved 2,500 lines up"),
    ("json-3", "nlohmann/json", "db53bdac1926d1baebcb459b685dcd2e4608c355",
     "51e1564c9e61c91c724503496a6c90e54eb591cc", "single_include/nlohmann/json.hpp",
     "release v3.5.0 to v3.6.0, the same reordering: shifts to 2,936"),
    ("imgui-1", "ocornut/imgui", "1c991b525a19ad6e1c85a4ca0c6252957eaed7ed",
     "03700ad15ead6b02935ccf09576535b75c9f7b0c", "imgui.cpp",
     "400 lines inserted early: the rest shifted by 600 to 930 lines"),
    ("imgui-2", "ocornut/imgui", "c25f48b9021e72e7aec221942ec949256930402b",
     "bbcc976739394bdcf6b0af6793c15ac95ce0439e", "imgui.cpp",
     "1,300 lines moved out to other files, 392 added at the end: shifts to 2,372"),
    ("imgui-3", "ocornut/imgui", "22baec494bfec2df120c0acb491eb0a7b643cf40",
     "4450d61ac25771bd0116754607a33a5eb1da33b3", "imgui_demo.cpp",
     "a 337-line block moved 1,000 lines down"),
    ("catch2-1", "catchorg/Catch2", "7e4038d8488596e850a11c8fe236b59bca605444",
     "aa42dd92d104e894e2b54d29a3defdf4b00eec21", "projects/SelfTest/Baselines/xml.sw.approved.txt",
     "test output, 2,778 lines of it gone and 564 added: shifts to 2,500"),
]


def find_repo(name, args):
    if name in args.repo:
        return args.repo[name]
    for candidate in (os.path.join(args.mirror, name.replace("/", "+"), "repo"),
                      os.path.join(args.mirror, name.replace("/", "+"))):
        if os.path.isdir(candidate):
            return candidate
    return None


def extract(pair, repo, outdir):
    name, _, older, newer, path, _ = pair
    files = []
    for commit, ext in ((older, "a"), (newer, "b")):
        target = os.path.join(outdir, f"{name}.{ext}")
        text = subprocess.run(["git", "-C", repo, "show", f"{commit}:{path}"], check=True,
                              capture_output=True).stdout
        with open(target, "wb") as f:
            f.write(text)
        files.append(target)
    return files


def run_timed(cmd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.run(cmd, stdout=null, stderr=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
    if status not in (0, 1):
        raise RuntimeError(f"status {status}: {' '.join(cmd)}")
    return elapsed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mirror", default="/work/.mirror")
    ap.add_argument("--repo", action="append", default=[], metavar="OWNER/NAME=PATH")
    ap.add_argument("-n", "--runs", type=int, default=5)
    ap.add_argument("--cli", default=os.environ.get("QUORLEX_CLI",
                                                     os.path.join(here, "..", "build", "bin", "quorlex-cli")))
    ap.add_argument("--pairs", default="", help="names of the pairs to measure (default: all)")
    ap.add_argument("--families", default="", help="generated families to add, e.g. c,v,s,r")
    ap.add_argument("--out", default=os.path.join(here, "out"))
    ap.add_argument("--list", action="store_true", help="list the pairs and exit")
    args = ap.parse_args()
    args.repo = dict(r.split("=", 1) for r in args.repo)
    if args.list:
        for p in PAIRS:
            print(f"{p[0]:12} {p[1]} {p[2][:10]}..{p[3][:10]} {p[4]}: {p[5]}")
        return 0
    wanted = [p for p in PAIRS if not args.pairs or p[0] in args.pairs.split(",")]
    inputs = os.path.join(args.out, "inputs", "real")
    os.makedirs(inputs, exist_ok=True)
    cli = os.path.abspath(args.cli)

    pairs = []
    for p in wanted:
        repo = find_repo(p[1], args)
        if repo is None:
            print(f"{p[0]}: {p[1]} not found (--repo {p[1]}=PATH, or clone it under --mirror); left out",
                  file=sys.stderr)
            continue
        a, b = extract(p, repo, inputs)
        lines = [sum(1 for _ in open(f, "rb")) for f in (a, b)]
        counts = {"diff": diff_changed(a, b), "plain": quorlex_changed(cli, a, b),
                  "refine": quorlex_changed(cli, a, b, ["--refine"])}
        pairs.append({"name": p[0], "repo": p[1], "from": p[2], "to": p[3], "path": p[4], "what": p[5],
                      "a": a, "b": b, "lines": lines, "bytes": [os.path.getsize(a), os.path.getsize(b)],
                      "changed": counts})
    families = [f for f in args.families.split(",") if f]
    if families:
        gen = os.path.join(args.out, "inputs")
        subprocess.run([sys.executable, os.path.join(here, "gen_inputs.py"), "--sets", ",".join(families),
                        "--out", gen], check=True, stdout=subprocess.DEVNULL)
    for f in families:
        a, b = (os.path.join(args.out, "inputs", f"{f}{k}.txt") for k in (1, 2))
        lines = [sum(1 for _ in open(x, "rb")) for x in (a, b)]
        counts = {"diff": diff_changed(a, b), "plain": quorlex_changed(cli, a, b),
                  "refine": quorlex_changed(cli, a, b, ["--refine"])}
        pairs.append({"name": f"({f})", "repo": "bench/gen_inputs.py", "from": "", "to": "", "path": f,
                      "what": "generated family", "a": a, "b": b, "lines": lines,
                      "bytes": [os.path.getsize(a), os.path.getsize(b)], "changed": counts})
    if not pairs:
        return 1

    commands = []
    for p in pairs:
        a, b = p["a"], p["b"]
        commands.append((p["name"], "diff", ["diff", "-D", "__QUORLEX__", a, b]))
        commands.append((p["name"], "plain", [cli, "--difftext", a, b]))
        commands.append((p["name"], "refine", [cli, "--refine", "--difftext", a, b]))
    times = {(n, k): [] for n, k, _ in commands}
    for n, k, cmd in commands:
        run_timed(cmd)  # warm-up; the inputs come into the page cache
    for r in range(args.runs):
        shift = r % len(commands)
        for n, k, cmd in commands[shift:] + commands[:shift]:
            times[(n, k)].append(run_timed(cmd))

    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    results = os.path.join(args.out, "results", f"real_pairs-{stamp}")
    os.makedirs(results, exist_ok=True)
    with open(os.path.join(results, "times.tsv"), "w") as f:
        f.write("pair\tcommand\tseconds\n")
        for (n, k), ts in times.items():
            for t in ts:
                f.write(f"{n}\t{k}\t{t:.6f}\n")
    rows = []
    head = ("pair", "lines a / b", "changed diff", "quorlex", "--refine", "refine / diff",
            "diff -D s", "quorlex s", "--refine s", "refine / diff time")
    for p in pairs:
        n = p["name"]
        med = {k: statistics.median(times[(n, k)]) for k in ("diff", "plain", "refine")}
        c = p["changed"]
        p["median_s"] = med
        rows.append((n, f"{p['lines'][0]:,} / {p['lines'][1]:,}", f"{c['diff']:,}", f"{c['plain']:,}",
                     f"{c['refine']:,}", f"{c['refine'] / max(c['diff'], 1):.3f}",
                     f"{med['diff']:.4f}", f"{med['plain']:.4f}", f"{med['refine']:.4f}",
                     f"{med['refine'] / med['diff']:.2f}"))
    real = [p for p in pairs if p["from"]]
    total = {k: sum(p["changed"][k] for p in real) for k in ("diff", "plain", "refine")}
    rows.append((f"{len(real)} real pairs", "", f"{total['diff']:,}", f"{total['plain']:,}", f"{total['refine']:,}",
                 f"{total['refine'] / max(total['diff'], 1):.3f}", "", "", "", ""))
    table = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    table += ["| " + " | ".join(r) + " |" for r in rows]
    table.append("")
    table.append(f"targets: refine / diff <= 1.05 (changed lines), <= 0.5 (median time); "
                 f"{args.runs} rotated rounds; cli {cli}")
    text = "\n".join(table) + "\n"
    with open(os.path.join(results, "table.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(results, "pairs.json"), "w") as f:
        json.dump({"cli": cli, "runs": args.runs, "pairs": pairs}, f, indent=1)
    print(text, end="")
    print(f"records in {results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
