#!/usr/bin/env bash
# Times builds of quorlex-cli in the two states of this virtual machine's memory: right
# after another run ("hot": the pages a process just freed are still backed by the host)
# and after a pause ("cold": the guest has reported its free pages to the host, which takes
# them back, so that a fresh page is faulted in from the host again). Each round runs
# every build once untimed, once timed at once after it, and once timed after a sleep.
#
#   bench/run_fresh_memory.sh [-n ROUNDS] [--sleep S] [--cases m,a] CLI...
#
# Prints one line per run (wall, user and system seconds, peak resident KB, minor
# faults) and then the medians of each build, case and state. The inputs are those of
# bench/gen_inputs.py in bench/out/inputs (run bench/run_merge_bench.sh once first).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=5
pause=3
cases=m,a
clis=()
while [ $# -gt 0 ]; do
    case "$1" in
    -n | --runs) rounds=$2; shift 2 ;;
    --sleep) pause=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) clis+=("$(realpath "$1")"); shift ;;
    esac
done
[ ${#clis[@]} -gt 0 ] || clis=("$(realpath build/bin/quorlex-cli)")
inputs=bench/out/inputs
for f in m_pred.txt m_first.txt m_second.txt a1.txt a2.txt; do
    [ -f "$inputs/$f" ] || { echo "missing $inputs/$f (run bench/gen_inputs.py --sets a,m)" >&2; exit 1; }
done
args_of() {
    case "$1" in
    m) echo "--codes $inputs/m_pred.txt $inputs/m_first.txt $inputs/m_second.txt" ;;
    a) echo "--codes $inputs/a1.txt $inputs/a2.txt" ;;
    *) echo "unknown case $1" >&2; exit 1 ;;
    esac
}
cat "$inputs"/m_*.txt "$inputs"/a?.txt >/dev/null
record=$(mktemp)
timing=$(mktemp)
trap 'rm -f "$record" "$timing"' EXIT
timed() {
    /usr/bin/time -o "$timing" -f "%e %U %S %M %R" "$@" >/dev/null 2>/dev/null || true
    tail -1 "$timing"
}
for round in $(seq "$rounds"); do
    for c in ${cases//,/ }; do
        for n in "${!clis[@]}"; do
            cli=${clis[$n]}
            # shellcheck disable=SC2046
            "$cli" $(args_of "$c") >/dev/null 2>&1 || true
            # shellcheck disable=SC2046
            hot=$(timed "$cli" $(args_of "$c"))
            sleep "$pause"
            # shellcheck disable=SC2046
            cold=$(timed "$cli" $(args_of "$c"))
            echo "$round $c build$n hot $hot"
            echo "$round $c build$n cold $cold"
        done
    done
done | tee "$record"
echo
for n in "${!clis[@]}"; do echo "build$n: ${clis[$n]}"; done
python3 - "$record" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) < 9:
        continue
    rows.setdefault((f[1], f[2], f[3]), []).append([float(x) for x in f[4:9]])
print("case build state  wall_s  user_s  sys_s  peak_MB  faults  (medians)")
for key in sorted(rows):
    cols = list(zip(*rows[key]))
    med = [statistics.median(c) for c in cols]
    print(f"{key[0]:4} {key[1]:6} {key[2]:5} {med[0]:7.3f} {med[1]:7.3f} {med[2]:6.3f} "
          f"{med[3] / 1024:8.1f} {med[4]:7.0f}")
EOF
