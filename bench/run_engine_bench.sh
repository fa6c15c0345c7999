#!/usr/bin/env bash
# Whole-process timing of quorlex-cli's difference engine against GNU diff -D on the
# generated inputs (a), (b) and (c); see bench/README.md for the targets.
BENCH_CASES_HELP="inputs to measure, from a,b,c (default: a,b,c)"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BENCH_CASES=a,b,c
bench_parse_args "$@"
bench_prepare
bench_gen "$BENCH_CASES"

Q=$QUORLEX_CLI
I=$BENCH_INPUTS
has() { case ",$BENCH_CASES," in *",$1,"*) return 0 ;; esac; return 1; }

if has a; then
  bench_add diff_a "diff -D (a)" - 0,1 -- "$I/a1.txt" "$I/a2.txt" -- diff -D __QUORLEX__ "$I/a1.txt" "$I/a2.txt"
  bench_add q_a "quorlex --difftext (a)" 3 0,1 -- "$I/a1.txt" "$I/a2.txt" -- "$Q" --difftext "$I/a1.txt" "$I/a2.txt"
  bench_add qwh_a "quorlex --work-harder --difftext (a)" 3 0,1 -- "$I/a1.txt" "$I/a2.txt" -- "$Q" --work-harder --difftext "$I/a1.txt" "$I/a2.txt"
  bench_add qcodes_a "quorlex --codes (a), two-way listing" 3 0,1 -- "$I/a1.txt" "$I/a2.txt" -- "$Q" --codes "$I/a1.txt" "$I/a2.txt"
  bench_check diff_a "$I/a1.txt" "$I/a2.txt"
  bench_check q_a "$I/a1.txt" "$I/a2.txt"
  bench_check qwh_a "$I/a1.txt" "$I/a2.txt"
  bench_ratio "(a) quorlex / diff -D" q_a diff_a 0.5
  bench_ratio "(a) work-harder / plain" qwh_a q_a 2
  bench_ratio "(a) two-way listing / diff -D" qcodes_a diff_a 0.6
fi
if has b; then
  bench_add diff_b "diff -D (b)" - 0,1 -- "$I/b1.txt" "$I/b2.txt" -- diff -D __QUORLEX__ "$I/b1.txt" "$I/b2.txt"
  bench_add q_b "quorlex --difftext (b)" 3 0,1 -- "$I/b1.txt" "$I/b2.txt" -- "$Q" --difftext "$I/b1.txt" "$I/b2.txt"
  bench_add qwh_b "quorlex --work-harder --difftext (b)" 3 0,1 -- "$I/b1.txt" "$I/b2.txt" -- "$Q" --work-harder --difftext "$I/b1.txt" "$I/b2.txt"
  bench_check diff_b "$I/b1.txt" "$I/b2.txt"
  bench_check q_b "$I/b1.txt" "$I/b2.txt"
  bench_check qwh_b "$I/b1.txt" "$I/b2.txt"
  bench_ratio "(b) quorlex / diff -D" q_b diff_b 0.5
  bench_ratio "(b) work-harder / plain" qwh_b q_b 2
fi
if has c; then
  bench_add diff_c "diff -D (c)" - 0,1 -- "$I/c1.txt" "$I/c2.txt" -- diff -D __QUORLEX__ "$I/c1.txt" "$I/c2.txt"
  bench_add q_c "quorlex --difftext (c)" 3 0,1 -- "$I/c1.txt" "$I/c2.txt" -- "$Q" --difftext "$I/c1.txt" "$I/c2.txt"
  bench_check diff_c "$I/c1.txt" "$I/c2.txt"
  bench_check q_c "$I/c1.txt" "$I/c2.txt"
  bench_ratio "(c) quorlex / diff -D" q_c diff_c -
fi
[ ${#BENCH_IDS[@]} -gt 0 ] || { echo "$(basename "$0"): no case selected" >&2; exit 2; }

bench_run
bench_report
