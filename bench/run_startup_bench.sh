#!/usr/bin/env bash
# Start-up of quorlex-cli against GNU diff -D: two tiny files, and a corpus of real file
# pairs run one process a pair (xargs -n 2). The corpus comes from bench/gen_corpus.py:
#   bench/run_startup_bench.sh --corpus REPO [-n N] [--cli PATH]
# REPO is a git repository whose history gives the pairs; see bench/README.md.
BENCH_CASES_HELP="t (two tiny files), corpus (default: both)"
CORPUS_REPO=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --corpus) CORPUS_REPO=$2; shift ;;
    --corpus=*) CORPUS_REPO=${1#*=} ;;
    *) args+=("$1") ;;
  esac
  shift
done
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BENCH_CASES=t,corpus
bench_parse_args "${args[@]}"
bench_prepare
has() { case ",$BENCH_CASES," in *",$1,"*) return 0 ;; esac; return 1; }

Q=$QUORLEX_CLI
I=$BENCH_INPUTS
if has t; then
  bench_gen t
  # One run each for the peak resident set; the time of a run is below the clock's grain,
  # so the ratio is taken over batches of TINY_RUNS runs, one process each.
  bench_add diff_t "diff -D (t)" - 0,1 -- "$I/t1.txt" "$I/t2.txt" -- diff -D __QUORLEX__ "$I/t1.txt" "$I/t2.txt"
  bench_add q_t "quorlex --difftext (t)" - 0,1 -- "$I/t1.txt" "$I/t2.txt" -- "$Q" --difftext "$I/t1.txt" "$I/t2.txt"
  bench_check diff_t "$I/t1.txt" "$I/t2.txt"
  bench_check q_t "$I/t1.txt" "$I/t2.txt"
  TINY_RUNS=200
  bench_pairs_file "$I/t_pairs.txt" "$TINY_RUNS" "$I/t1.txt" "$I/t2.txt"
  bench_add diff_tn "diff -D (t), $TINY_RUNS runs" - 0,123 -- "$I/t1.txt" "$I/t2.txt" -- \
    xargs -a "$I/t_pairs.txt" -n 2 diff -D __QUORLEX__
  bench_add q_tn "quorlex --difftext (t), $TINY_RUNS runs" - 0,123 -- "$I/t1.txt" "$I/t2.txt" -- \
    xargs -a "$I/t_pairs.txt" -n 2 "$Q" --difftext
  bench_ratio "(t) quorlex / diff -D, $TINY_RUNS runs" q_tn diff_tn 1
fi
if has corpus; then
  [ -n "$CORPUS_REPO" ] || { echo "$(basename "$0"): --corpus REPO is needed for the corpus" >&2; exit 2; }
  C=$BENCH_OUT/corpus
  rm -rf "$C"
  python3 "$BENCH_DIR/gen_corpus.py" "$CORPUS_REPO" --out "$C" || exit 2
  # Every pair once outside the timing: a quorlex-cli in trouble (status 2) would hide
  # behind xargs's status 123, which any difference gives as well.
  while read -r a b; do
    "$Q" --difftext "$a" "$b" > /dev/null
    [ $? -le 1 ] || { echo "$(basename "$0"): quorlex-cli failed on $a $b" >&2; exit 1; }
  done < "$C/pairs.txt"
  mapfile -t files < <(tr ' ' '\n' < "$C/pairs.txt")
  bench_add diff_corpus "diff -D, one process a pair (corpus)" - 0,123 -- "${files[@]}" -- \
    xargs -a "$C/pairs.txt" -n 2 diff -D __QUORLEX__
  bench_add q_corpus "quorlex --difftext, one process a pair (corpus)" - 0,123 -- "${files[@]}" -- \
    xargs -a "$C/pairs.txt" -n 2 "$Q" --difftext
  bench_ratio "(corpus) quorlex / diff -D" q_corpus diff_corpus 0.8
fi
[ ${#BENCH_IDS[@]} -gt 0 ] || { echo "$(basename "$0"): no case selected" >&2; exit 2; }

bench_run
bench_report
