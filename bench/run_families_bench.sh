#!/usr/bin/env bash
# quorlex-cli --difftext, with and without --work-harder, against GNU diff -D on input
# families that stress a line matcher: many identical lines (i), empty lines only (e),
# all lines shuffled (s) or reversed (r), a block moved far (v), two tiny files (t), and
# the ordinary sets (a), (b), (c). See bench/README.md for the targets.
BENCH_CASES_HELP="inputs to measure, from a,b,c,i,e,s,r,v,t (default: all)"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BENCH_CASES=a,b,c,i,e,s,r,v,t
bench_parse_args "$@"
bench_prepare
bench_gen "$BENCH_CASES"

Q=$QUORLEX_CLI
I=$BENCH_INPUTS
TINY_RUNS=200
for c in ${BENCH_CASES//,/ }; do
  f1=$I/${c}1.txt
  f2=$I/${c}2.txt
  case $c in
    a) target=0.2 ;;
    b) target=0.35 ;;
    *) target=1 ;;
  esac
  # Files of empty or tiny lines are smaller than their line index, and two tiny files
  # smaller than a process: there the plain search's own peak is the measure.
  case $c in
    e|i|t) plainmem=- ;;
    *) plainmem=3 ;;
  esac
  if [ "$c" = t ]; then
    # A run of two tiny files is shorter than the clock's grain: each command is timed as
    # a batch of $TINY_RUNS runs, one process each, and its output checked on one run.
    pairs=$BENCH_INPUTS/t_pairs.txt
    bench_pairs_file "$pairs" "$TINY_RUNS" "$f1" "$f2"
    bench_add diff_t "diff -D (t), $TINY_RUNS runs" - 0,123 -- "$f1" "$f2" -- \
      xargs -a "$pairs" -n 2 diff -D __QUORLEX__
    bench_add q_t "quorlex --difftext (t), $TINY_RUNS runs" "$plainmem" 0,123 -- "$f1" "$f2" -- \
      xargs -a "$pairs" -n 2 "$Q" --difftext
    bench_add qwh_t "quorlex --work-harder (t), $TINY_RUNS runs" "3|1.5*q_t" 0,123 -- "$f1" "$f2" -- \
      xargs -a "$pairs" -n 2 "$Q" --work-harder --difftext
    bench_check_now diff_t "$f1" "$f2" diff -D __QUORLEX__ "$f1" "$f2"
    bench_check_now q_t "$f1" "$f2" "$Q" --difftext "$f1" "$f2"
    bench_check_now qwh_t "$f1" "$f2" "$Q" --work-harder --difftext "$f1" "$f2"
  else
    bench_add "diff_$c" "diff -D ($c)" - 0,1 -- "$f1" "$f2" -- diff -D __QUORLEX__ "$f1" "$f2"
    bench_add "q_$c" "quorlex --difftext ($c)" "$plainmem" 0,1 -- "$f1" "$f2" -- "$Q" --difftext "$f1" "$f2"
    bench_add "qwh_$c" "quorlex --work-harder ($c)" "3|1.5*q_$c" 0,1 -- "$f1" "$f2" -- "$Q" --work-harder --difftext "$f1" "$f2"
    bench_check "diff_$c" "$f1" "$f2"
    bench_check "q_$c" "$f1" "$f2"
    bench_check "qwh_$c" "$f1" "$f2"
  fi
  bench_ratio "($c) quorlex / diff -D" "q_$c" "diff_$c" "$target"
  bench_ratio "($c) work-harder / plain" "qwh_$c" "q_$c" 2
done
[ ${#BENCH_IDS[@]} -gt 0 ] || { echo "$(basename "$0"): no case selected" >&2; exit 2; }

bench_run
bench_report
