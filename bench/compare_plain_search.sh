#!/usr/bin/env bash
# The plain search alone, two builds of plain_search_bench against each other: for each
# input pair, ROUNDS rounds, each running the old build and then the new one RUNS times;
# the fastest time of each over all rounds, their ratio, and whether both builds found
# the same matches (by the hash the bench prints).
#   bench/compare_plain_search.sh OLD/plain_search_bench NEW/plain_search_bench
#       [--rounds N (4)] [--runs N (10)] [--window N (250)] [--inputs DIR (bench/out/inputs)]
#       [FIRST:SECOND ...]
# Without pairs: the sets a, b, c, e, i, s, r, v of bench/gen_inputs.py and the real pairs
# of bench/real_pairs.py found under DIR. Pin it to a CPU (taskset) for steadier figures.
set -euo pipefail
old=$1 new=$2
shift 2
rounds=4 runs=10 window=250
inputs=$(dirname "${BASH_SOURCE[0]}")/out/inputs
pairs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift ;;
    --runs) runs=$2; shift ;;
    --window) window=$2; shift ;;
    --inputs) inputs=$2; shift ;;
    *) pairs+=("$1") ;;
  esac
  shift
done
if [ ${#pairs[@]} -eq 0 ]; then
  for c in a b c e i s r v; do
    [ -f "$inputs/${c}1.txt" ] && pairs+=("$inputs/${c}1.txt:$inputs/${c}2.txt")
  done
  for f in "$inputs"/real/*.a; do
    [ -f "$f" ] && pairs+=("$f:${f%.a}.b")
  done
fi
field() { sed -n "s/.*$1 \([0-9a-f.]*\).*/\1/p"; }
printf '%-28s %-9s %10s %10s %7s\n' pair matches "old ms" "new ms" new/old
for pair in "${pairs[@]}"; do
  first=${pair%%:*} second=${pair#*:}
  best_old= best_new= same=same
  for ((r = 0; r < rounds; r++)); do
    o=$("$old" "$first" "$second" "$window" "$runs")
    n=$("$new" "$first" "$second" "$window" "$runs")
    [ "$(echo "$o" | field hash)" = "$(echo "$n" | field hash)" ] || same=DIFFERENT
    fo=$(echo "$o" | field fastest) fn=$(echo "$n" | field fastest)
    best_old=$(echo "$fo $best_old" | awk '{print ($2 == "" || $1 < $2) ? $1 : $2}')
    best_new=$(echo "$fn $best_new" | awk '{print ($2 == "" || $1 < $2) ? $1 : $2}')
  done
  printf '%-28s %-9s %10.3f %10.3f %7.2f\n' "$(basename "$first")" "$same" "$best_old" "$best_new" \
    "$(echo "$best_new $best_old" | awk '{print $1 / $2}')"
done
