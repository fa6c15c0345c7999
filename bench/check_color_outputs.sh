#!/bin/bash
# Compares the coloured listings of two builds of quorlex-cli on the bench inputs: every
# pair of bench/out/inputs (a, b, c and the other sets present, real/NAME.a and NAME.b)
# and of bench/out/sweep (the files sweep_families.py wrote), both ways round, with and
# without -b and --refine; every merge (m_pred, m_first, m_second and the sweep's m_*),
# with the same flags. Standard output and exit status must be the same.
#
#   bench/check_color_outputs.sh BEFORE AFTER [DIR...]
#
# DIR: folders to take the inputs from (default: bench/out/inputs bench/out/inputs/real
# bench/out/sweep). Exit status 0 when every output is the same.
set -u
if [ $# -lt 2 ]; then
    sed -n '2,11p' "$0"
    exit 2
fi
before=$1
after=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=("$here/out/inputs" "$here/out/inputs/real" "$here/out/sweep")
runs=0
differ=0
compare() {
    local a b sa sb
    for flags in "" "-b" "--refine" "-b --refine"; do
        # shellcheck disable=SC2086
        a=$("$before" --color=always $flags "$@" | md5sum); sa=${PIPESTATUS[0]}
        # shellcheck disable=SC2086
        b=$("$after" --color=always $flags "$@" | md5sum); sb=${PIPESTATUS[0]}
        runs=$((runs + 1))
        if [ "$a $sa" != "$b $sb" ]; then
            echo "DIFFERENT: --color=always $flags $*"
            differ=$((differ + 1))
        fi
    done
}
for dir in "${dirs[@]}"; do
    [ -d "$dir" ] || continue
    # Pairs: NAME1.txt / NAME2.txt, NAME.a / NAME.b, NAME_0.txt / NAME_1.txt (not merges).
    for first in "$dir"/*1.txt "$dir"/*.a "$dir"/*_0.txt; do
        [ -f "$first" ] || continue
        case $first in
        *.a) second=${first%.a}.b ;;
        *_0.txt) second=${first%_0.txt}_1.txt ;;
        *) second=${first%1.txt}2.txt ;;
        esac
        [ -f "$second" ] || continue
        case $(basename "$first") in m_*) continue ;; esac
        compare "$first" "$second"
        compare "$second" "$first"
    done
    # Merges: m_pred/m_first/m_second, and the sweep's m_NAME_SIZE_0/1/2.
    [ -f "$dir/m_pred.txt" ] && compare "$dir/m_pred.txt" "$dir/m_first.txt" "$dir/m_second.txt" \
        && compare "$dir/m_pred.txt" "$dir/m_second.txt" "$dir/m_first.txt"
    for pred in "$dir"/m_*_0.txt; do
        [ -f "$pred" ] || continue
        base=${pred%_0.txt}
        [ -f "${base}_2.txt" ] || continue
        compare "$pred" "${base}_1.txt" "${base}_2.txt"
        compare "$pred" "${base}_2.txt" "${base}_1.txt"
    done
done
echo "$runs runs, $differ different"
[ "$differ" -eq 0 ]
