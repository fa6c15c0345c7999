#!/usr/bin/env bash
# Two builds' --work-harder outputs, byte for byte (standard output, standard error, exit
# status), on source-like pairs as input (b) has them (bench/gen_inputs.py --sets b), of a
# few hundred to tens of thousands of lines, one seed a pair: line windows 0 to 9, 100,
# 250 and 2147483647, both orders, with and without -b.
#   bench/check_source_like_harder.sh BEFORE AFTER [LAST SEED (12)] [LINES PER SEED (397)] [FIRST SEED (1)]
# (seeds FIRST to LAST; a first seed past the last is refused rather than checking nothing)
set -uo pipefail
[ $# -ge 2 ] || { sed -n 2,7p "$0" >&2; exit 2; }
before=$1
after=$2
seeds=${3:-12}
step=${4:-397}
first=${5:-1}
[ "$first" -le "$seeds" ] || { echo "the first seed ($first) is past the last ($seeds): nothing to check" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
runs=0
differ=0
for seed in $(seq "$first" "$seeds"); do
  python3 "$here/gen_inputs.py" --out "$dir" --sets b --seed "$seed" --lines-b $((500 + seed * step)) -q --force
  for order in "b1 b2" "b2 b1"; do
    set -- $order
    for window in 0 1 2 3 4 5 6 7 8 9 100 250 2147483647; do
      for ws in "" -b; do
        old=$("$before" --work-harder $ws --line-window=$window --difftext "$dir/$1.txt" "$dir/$2.txt" 2>&1; echo "status $?")
        new=$("$after" --work-harder $ws --line-window=$window --difftext "$dir/$1.txt" "$dir/$2.txt" 2>&1; echo "status $?")
        runs=$((runs + 1))
        if [ "$old" != "$new" ]; then
          differ=$((differ + 1))
          echo "differ: seed $seed, $1 against $2, window $window ${ws:-}"
        fi
      done
    done
  done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
