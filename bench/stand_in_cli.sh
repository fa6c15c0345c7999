#!/usr/bin/env bash
# A stand-in for quorlex-cli built from GNU diffutils, to try the benchmark scripts
# before the real program is built:  QUORLEX_CLI=bench/stand_in_cli.sh bench/run_engine_bench.sh
# Its figures are those of diff/diff3, not of quorlex-cli.
#   --difftext A B   -> diff -D __QUORLEX__ A B   (--work-harder adds --minimal, -b adds -b)
#   --codes A B      -> diff -D __QUORLEX__ A B
#   --codes P F S    -> diff3 -m F P S
set -u
diffopts=()
files=()
for arg in "$@"; do
  case "$arg" in
    --work-harder) diffopts+=(--minimal) ;;
    -b | --ignore-space) diffopts+=(-b) ;;
    --line-window=* | --difftext | --codes | --listing) ;;
    -*) echo "stand_in_cli.sh: unknown option $arg" >&2; exit 2 ;;
    *) files+=("$arg") ;;
  esac
done
case ${#files[@]} in
  2) exec diff "${diffopts[@]}" -D __QUORLEX__ "${files[0]}" "${files[1]}" ;;
  3) exec diff3 -m "${files[1]}" "${files[0]}" "${files[2]}" ;;
  *) echo "usage: stand_in_cli.sh [options] [PRED] FIRST SECOND" >&2; exit 2 ;;
esac
