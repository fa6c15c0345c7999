#!/usr/bin/env bash
# The harder search where it used to lose to a peer: near-identical files against
# `diff -D`, and the source-like input (b) against the plain search, warm and after a
# pause (fresh memory cold; see bench/README.md on this machine's two groups of times).
#
#   bench/run_harder_ident.sh [-n ROUNDS] [--cpus LIST] [--sleep S] [--before OLD/quorlex-cli] [--cli NEW]
#
# 1. bench/sweep_families.py on identical files, the last line changed, the first line
#    changed, one-letter lines from 26 letters, 1% appended, at 1 and 25 MB a file.
# 2. (b): diff -D, --difftext and --work-harder --difftext (of OLD too, when given) in
#    one interleaved loop (bench/interleave_runs.py), ratios to diff -D.
# 3. (b) after a pause: each round sleeps S seconds before every command, the order
#    rotated; wall, user and system ms and peak MB of each run, then the medians and
#    the ratio of the harder search's median to the plain one's.
# Inputs: bench/out/inputs (bench/gen_inputs.py --sets b) and bench/out/sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=9
cpus=4-7
pause=3
before=
cli=build/bin/quorlex-cli
while [ $# -gt 0 ]; do
    case "$1" in
    -n | --runs) rounds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --sleep) pause=$2; shift 2 ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
cli=$(realpath "$cli")
[ -f bench/out/inputs/b1.txt ] || bench/gen_inputs.py --sets b -q
b1=bench/out/inputs/b1.txt
b2=bench/out/inputs/b2.txt

echo "== near-identical families (sweep_families.py, CPUs $cpus)"
taskset -c "$cpus" bench/sweep_families.py --cli "$cli" --sizes 1,25 -n "$rounds" \
    --families identical,end_only,start_only,tiny_alphabet,append |
    grep -E '^==|diff -D |q --difftext|q --work-harder'

echo "== (b), one interleaved loop of $rounds rounds"
cmds="diff -D __QUORLEX__ A B ;; $cli --difftext A B ;; $cli --work-harder --difftext A B"
if [ -n "$before" ]; then
    cmds="$cmds ;; $before --difftext A B ;; $before --work-harder --difftext A B"
fi
# shellcheck disable=SC2086
taskset -c "$cpus" bench/interleave_runs.py "$rounds" "$b1" "$b2" -- $cmds

echo "== (b) after a pause of $pause s before each run"
taskset -c "$cpus" python3 - "$rounds" "$pause" "$cli" "$b1" "$b2" <<'PY'
import os, statistics, subprocess, sys, time
rounds, pause, cli, b1, b2 = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
cmds = {"plain": [cli, "--difftext", b1, b2], "harder": [cli, "--work-harder", "--difftext", b1, b2]}
names = list(cmds)
rows = {n: [] for n in names}
null = open(os.devnull, "wb")
for r in range(rounds):
    for k in range(len(names)):
        name = names[(k + r) % len(names)]
        time.sleep(pause)
        t0 = time.perf_counter()
        p = subprocess.Popen(cmds[name], stdout=null, stderr=null)
        _, _, ru = os.wait4(p.pid, 0)
        rows[name].append((time.perf_counter() - t0, ru.ru_utime, ru.ru_stime, ru.ru_maxrss / 1024))
med = {}
for name in names:
    cols = list(zip(*rows[name]))
    med[name] = [statistics.median(c) for c in cols]
    print("%-7s wall %.1f ms  user %.1f  sys %.1f  peak %.1f MB  (wall of each: %s)" % (
        name, med[name][0] * 1e3, med[name][1] * 1e3, med[name][2] * 1e3, med[name][3],
        " ".join("%.1f" % (x[0] * 1e3) for x in rows[name])))
print("harder / plain, medians of wall: %.2f" % (med["harder"][0] / med["plain"][0]))
PY
