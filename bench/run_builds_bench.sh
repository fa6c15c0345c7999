#!/usr/bin/env bash
# Two builds of quorlex-cli timed against each other in one interleaved run, so that a
# change's cost is measured on the same machine at the same moment:
#   bench/run_builds_bench.sh --before OLD/quorlex-cli [--cli NEW/quorlex-cli] [-n N]
# Each ratio is the new build's median over the old one's; see bench/README.md.
BENCH_CASES_HELP="inputs to measure, from a,b,c,m and the families i,e,s,r,v,t of run_families_bench.sh (default: a,b,c,m)"
BEFORE_CLI=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --before) BEFORE_CLI=$2; shift ;;
    --before=*) BEFORE_CLI=${1#*=} ;;
    *) args+=("$1") ;;
  esac
  shift
done
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BENCH_CASES=a,b,c,m
bench_parse_args "${args[@]}"
[ -n "$BEFORE_CLI" ] || { echo "$(basename "$0"): --before PATH is needed" >&2; exit 2; }
bench_prepare
bench_gen "$BENCH_CASES"

Q=$QUORLEX_CLI
O=$BEFORE_CLI
I=$BENCH_INPUTS
has() { case ",$BENCH_CASES," in *",$1,"*) return 0 ;; esac; return 1; }

# pair ID LABEL INPUT... -- ARGS...: the same arguments for both builds, and their ratio.
pair() {
  local id=$1 label=$2
  shift 2
  local inputs=()
  while [ "$1" != -- ]; do inputs+=("$1"); shift; done
  shift
  bench_add "old_$id" "before: $label" 3 0,1 -- "${inputs[@]}" -- "$O" "$@"
  bench_add "new_$id" "after: $label" 3 0,1 -- "${inputs[@]}" -- "$Q" "$@"
  bench_ratio "$label after / before" "new_$id" "old_$id" 1.05
}

for c in a b c i e s r v t; do
  has $c || continue
  pair "d$c" "--difftext ($c)" "$I/${c}1.txt" "$I/${c}2.txt" -- --difftext "$I/${c}1.txt" "$I/${c}2.txt"
  pair "h$c" "--work-harder ($c)" "$I/${c}1.txt" "$I/${c}2.txt" -- --work-harder --difftext "$I/${c}1.txt" "$I/${c}2.txt"
done
if has a; then
  pair codes_a "--codes (a)" "$I/a1.txt" "$I/a2.txt" -- --codes "$I/a1.txt" "$I/a2.txt"
fi
if has m; then
  pair m "--codes P F S (m)" "$I/m_pred.txt" "$I/m_first.txt" "$I/m_second.txt" -- \
    --codes "$I/m_pred.txt" "$I/m_first.txt" "$I/m_second.txt"
fi
[ ${#BENCH_IDS[@]} -gt 0 ] || { echo "$(basename "$0"): no case selected" >&2; exit 2; }

bench_run
bench_report
