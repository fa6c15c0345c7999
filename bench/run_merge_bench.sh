#!/usr/bin/env bash
# Whole-process timing of quorlex-cli's three-way merge against diff3 -m and
# git merge-file -p on the generated set (m); see bench/README.md for the targets.
BENCH_CASES_HELP="m (the only set here)"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BENCH_CASES=m
bench_parse_args "$@"
[ "$BENCH_CASES" = m ] || { echo "$(basename "$0"): the only case is m" >&2; exit 2; }
bench_prepare
bench_gen m

Q=$QUORLEX_CLI
P=$BENCH_INPUTS/m_pred.txt
F=$BENCH_INPUTS/m_first.txt
S=$BENCH_INPUTS/m_second.txt

# diff3 -m MYFILE OLDFILE YOURFILE; git merge-file -p CURRENT BASE OTHER;
# quorlex-cli PREDECESSOR FIRST SECOND. git returns the number of conflicts, at most 127.
bench_add diff3 "diff3 -m F P S" - 0,1 -- "$P" "$F" "$S" -- diff3 -m "$F" "$P" "$S"
bench_add git "git merge-file -p F P S" - 0-127 -- "$P" "$F" "$S" -- git merge-file -p "$F" "$P" "$S"
bench_add q_m "quorlex --codes P F S" 3 0,1 -- "$P" "$F" "$S" -- "$Q" --codes "$P" "$F" "$S"
bench_ratio "(m) quorlex / diff3 -m" q_m diff3 0.15
bench_ratio "(m) quorlex / git merge-file" q_m git -
bench_ratio "(m) git merge-file / diff3 -m" git diff3 -

bench_run
bench_report
