#!/usr/bin/env bash
# Times the windowed program on input (a) with the offscreen platform:
#   - view_bench paint: painting one screen at the top, the middle and the end of the
#     million-line listing, Next Diff from the middle, the row index rebuild, Show
#     Exclusions off;
#   - the first screen of the real program against quorlex-cli --codes on the same files:
#     `quorlex a1.txt a2.txt` started as a user starts it, timed from its launch to the end
#     of its first paint that shows listing rows (it reports that moment and ends there
#     under QUORLEX_EXIT_AFTER_FIRST_SCREEN); the same for the three-way merge of input (m),
#     predecessor first.
# N rounds, each running every command once, the order rotated from round to round
# so that a slower spell of the machine hits all of them alike. A missed target is shown
# in the table and does not fail the script; a command that fails does.

set -u
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$BENCH_DIR/.." && pwd)

RUNS=${BENCH_RUNS:-5}
REPS=15
SIZE=1280x1024
BUILD_DIR=$REPO_DIR/build
OUT=$BENCH_DIR/out
DO_BUILD=1
BEFORE=
FIRST_ONLY=0
PLATFORM=offscreen

usage() {
  cat <<USAGE
usage: $(basename "$0") [OPTION]...
  -n, --runs N      rounds (default: 5, or \$BENCH_RUNS)
      --reps R      repetitions of each figure inside one paint run (default: 15)
      --size WxH    viewport of the paint runs (default: 1280x1024)
      --build DIR   build tree with view_bench, quorlex and quorlex-cli (default: build)
      --no-build    use the build tree as it is
      --platform P  Qt platform plugin of the runs (default: offscreen; xcb under xvfb-run)
      --first-screens
                    time the first screens and quorlex-cli only, not the paint runs
      --before EXE  also time the first screens of another build's quorlex (one that
                    knows QUORLEX_EXIT_AFTER_FIRST_SCREEN), in the same rounds
      --out DIR     inputs go to DIR/inputs, records to DIR/results (default: bench/out)
  -h, --help
USAGE
}

while [ $# -gt 0 ]; do
  case "$1" in
    -n | --runs) RUNS=$2; shift ;;
    --runs=*) RUNS=${1#*=} ;;
    --reps) REPS=$2; shift ;;
    --reps=*) REPS=${1#*=} ;;
    --size) SIZE=$2; shift ;;
    --size=*) SIZE=${1#*=} ;;
    --build) BUILD_DIR=$2; shift ;;
    --build=*) BUILD_DIR=${1#*=} ;;
    --no-build) DO_BUILD=0 ;;
    --first-screens) FIRST_ONLY=1 ;;
    --platform) PLATFORM=$2; shift ;;
    --platform=*) PLATFORM=${1#*=} ;;
    --before) BEFORE=$2; shift ;;
    --before=*) BEFORE=${1#*=} ;;
    --out) OUT=$2; shift ;;
    --out=*) OUT=${1#*=} ;;
    -h | --help) usage; exit 0 ;;
    *) echo "$(basename "$0"): unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
for v in "$RUNS" "$REPS"; do
  case "$v" in
    '' | *[!0-9]* | 0) echo "$(basename "$0"): --runs and --reps need a positive number" >&2; exit 2 ;;
  esac
done
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$REPO_DIR/$BUILD_DIR ;; esac
case "$OUT" in /*) ;; *) OUT=$PWD/$OUT ;; esac

(. "$REPO_DIR/scripts/setup.sh" && quorlex_install_packages && quorlex_install_bench_packages) >&2 ||
  exit 1

if [ "$DO_BUILD" = 1 ]; then
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null || exit 1
  fi
  cmake --build "$BUILD_DIR" --target view_bench quorlex quorlex-cli || exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2> /dev/null)
if [ "$build_type" != Release ]; then
  echo "warning: $BUILD_DIR is a '${build_type:-unknown}' build, not Release" >&2
fi
VIEW_BENCH=$BUILD_DIR/bin/view_bench
CLI=$BUILD_DIR/bin/quorlex-cli
PROGRAM=$BUILD_DIR/bin/quorlex
for exe in "$VIEW_BENCH" "$CLI" "$PROGRAM" ${BEFORE:+"$BEFORE"}; do
  [ -x "$exe" ] || { echo "$(basename "$0"): $exe is missing" >&2; exit 1; }
done

INPUTS=$OUT/inputs
python3 "$BENCH_DIR/gen_inputs.py" --out "$INPUTS" --sets a,m -q || exit 1
# A listing made of changes (x1.txt, x2.txt), for painting the marks of changed characters.
python3 "$BENCH_DIR/gen_changes.py" "$INPUTS" || exit 1

stamp=$(date +%Y%m%d-%H%M%S)
RESULTS=$OUT/results/run_view_bench-$stamp
mkdir -p "$RESULTS"
ln -sfn "run_view_bench-$stamp" "$OUT/results/latest-run_view_bench"

# The program starts without a profile, as on a fresh account, and writes none.
XDG_TMP=$(mktemp -d)
trap 'rm -rf "$XDG_TMP"' EXIT
mkdir -m 700 "$XDG_TMP/runtime"
export QT_QPA_PLATFORM=$PLATFORM XDG_CONFIG_HOME=$XDG_TMP/config XDG_RUNTIME_DIR=$XDG_TMP/runtime
mkdir "$XDG_CONFIG_HOME"

{
  echo "date: $(date -Is)"
  echo "host: $(uname -srm), $(nproc) CPUs"
  echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "build: $BUILD_DIR ($build_type)"
  echo "commit: $(git -C "$REPO_DIR" rev-parse --short HEAD 2> /dev/null)$(git -C "$REPO_DIR" diff --quiet 2> /dev/null || echo ' + uncommitted changes')"
  echo "runs: $RUNS, reps: $REPS, size: $SIZE, platform: $PLATFORM"
} > "$RESULTS/env.txt"

# The command line of the program is "a1.txt a2.txt", as a user in that folder types it.
cd "$INPUTS" || exit 1
cat a1.txt a2.txt x1.txt x2.txt m_pred.txt m_first.txt m_second.txt > /dev/null

failed=0
# The windowed program PROGRAM on FILES until its first screen, timed from its launch;
# sets start, end and status of run_one, whose $out takes its report.
first_screen() {
  local program=$1
  shift
  start=$EPOCHREALTIME
  QUORLEX_EXIT_AFTER_FIRST_SCREEN=1 "$program" "$@" > "$out" 2>> "$RESULTS/stderr.log"
  status=$?
  end=$EPOCHREALTIME
}

# quorlex-cli --codes FILES, timed; status 1 (differences, conflicts) counts as success.
timed_codes() {
  start=$EPOCHREALTIME
  "$CLI" --codes "$@" > /dev/null 2>> "$RESULTS/stderr.log"
  status=$?
  end=$EPOCHREALTIME
  [ "$status" = 1 ] && status=0
  : > "$out"
}

# Runs one command of a round; its stdout goes to samples.tsv as "kind<TAB>round<TAB>line".
run_one() {
  local kind=$1 round=$2 start end status
  local out=$RESULTS/$kind-$round.out
  case "$kind" in
    paint)
      "$VIEW_BENCH" paint --reps "$REPS" --size "$SIZE" a1.txt a2.txt > "$out" 2>> "$RESULTS/stderr.log"
      status=$?
      ;;
    changes)
      "$VIEW_BENCH" paint --reps "$REPS" --size "$SIZE" x1.txt x2.txt > "$out" 2>> "$RESULTS/stderr.log"
      status=$?
      ;;
    first) first_screen "$PROGRAM" a1.txt a2.txt ;;
    bfirst) first_screen "$BEFORE" a1.txt a2.txt ;;
    mfirst) first_screen "$PROGRAM" m_pred.txt m_first.txt m_second.txt ;;
    bmfirst) first_screen "$BEFORE" m_pred.txt m_first.txt m_second.txt ;;
    cli) timed_codes a1.txt a2.txt ;; # status 1: the files differ
    mcli) timed_codes m_pred.txt m_first.txt m_second.txt ;; # status 1: conflicts
  esac
  if [ "$status" != 0 ]; then
    echo "$kind round $round: exit status $status" >&2
    failed=1
  fi
  if [ -n "${start:-}" ]; then
    printf 'wall_ms\t%s\n' "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) * 1000 }')" >> "$out"
    # The program's own report of its first screen, from its launch.
    local shown
    shown=$(sed -n 's/^first_screen_epoch_us\t//p' "$out")
    if [ -n "$shown" ]; then
      printf 'first_screen_ms\t%s\n' "$(awk -v s="$start" -v u="$shown" 'BEGIN { printf "%.3f", (u / 1e6 - s) * 1000 }')" >> "$out"
      sed -i '/^first_screen_epoch_us\t/d' "$out"
    elif [ "$kind" != cli ] && [ "$kind" != mcli ]; then
      echo "$kind round $round: no first screen reported" >&2
      failed=1
    fi
  fi
  awk -v k="$kind" -v r="$round" '{ print k "\t" r "\t" $0 }' "$out" >> "$RESULTS/samples.tsv"
}

: > "$RESULTS/samples.tsv"
# Warm-up: one untimed run of each, so that the files and the libraries are in the cache.
if [ "$FIRST_ONLY" = 0 ]; then
  "$VIEW_BENCH" paint --reps 1 --size "$SIZE" a1.txt a2.txt > /dev/null 2>> "$RESULTS/stderr.log" || failed=1
  "$VIEW_BENCH" paint --reps 1 --size "$SIZE" x1.txt x2.txt > /dev/null 2>> "$RESULTS/stderr.log" || failed=1
fi
QUORLEX_EXIT_AFTER_FIRST_SCREEN=1 "$PROGRAM" a1.txt a2.txt > /dev/null 2>> "$RESULTS/stderr.log" || failed=1
"$CLI" --codes a1.txt a2.txt > /dev/null 2>> "$RESULTS/stderr.log"
QUORLEX_EXIT_AFTER_FIRST_SCREEN=1 "$PROGRAM" m_pred.txt m_first.txt m_second.txt > /dev/null \
  2>> "$RESULTS/stderr.log" || failed=1
"$CLI" --codes m_pred.txt m_first.txt m_second.txt > /dev/null 2>> "$RESULTS/stderr.log"

kinds=(paint first cli changes mfirst mcli)
[ "$FIRST_ONLY" = 1 ] && kinds=(first cli mfirst mcli)
if [ -n "$BEFORE" ]; then
  kinds+=(bfirst bmfirst)
  QUORLEX_EXIT_AFTER_FIRST_SCREEN=1 "$BEFORE" a1.txt a2.txt > /dev/null 2>> "$RESULTS/stderr.log" || failed=1
  echo "before: $BEFORE" >> "$RESULTS/env.txt"
fi
for ((round = 1; round <= RUNS; ++round)); do
  for ((i = 0; i < ${#kinds[@]}; ++i)); do
    run_one "${kinds[(round + i) % ${#kinds[@]}]}" "$round"
  done
  echo "round $round of $RUNS done" >&2
done

python3 - "$RESULTS" << 'PY' | tee "$RESULTS/table.txt"
import collections
import statistics
import sys

results = sys.argv[1]
samples = collections.defaultdict(list)
info = {}
for line in open(f"{results}/samples.tsv"):
    kind, _round, *fields = line.rstrip("\n").split("\t")
    if fields[0] == "info":
        info[(kind, fields[1])] = fields[2]
    else:
        samples[(kind, fields[0])].append(float(fields[1]))

def row(label, kind, figure, target=None):
    values = samples.get((kind, figure))
    if not values:
        print(f"{label:58s} {'(missing)':>9s}")
        return
    med, top = statistics.median(values), max(values)
    verdict = ""
    if target is not None:
        verdict = f"<= {target:g} ms   " + ("met" if top <= target else
                                             "median met, max not" if med <= target else "MISSED")
    print(f"{label:58s} {med:9.3f} {top:9.3f} {len(values):4d}   {verdict}")

def paint_tables():
    lines = info.get(("paint", "display_lines"), "?")
    print(f"Paint runs: {lines} display lines, viewport {info.get(('paint', 'viewport'), '?')}, "
          f"{info.get(('paint', 'rows_per_screen'), '?')} rows a screen; "
          f"{info.get(('paint', 'rows_exclusions_hidden'), '?')} rows with exclusions hidden")
    print(f"A scroll repaints {info.get(('paint', 'paint_middle_widgets_painted'), '?')} widgets: "
          f"{info.get(('paint', 'paint_middle_paint_events'), '?')}")
    print(f"{'figure (ms; all repetitions of all rounds)':58s} {'median':>9s} {'max':>9s} {'n':>4s}   target")
    row("paint one screen at the top (one-row scroll + repaint)", "paint", "paint_top", 5)
    row("paint one screen in the middle (one-row scroll + repaint)", "paint", "paint_middle", 5)
    row("paint one screen at the end (one-row scroll + repaint)", "paint", "paint_end", 5)
    row("Next Diff from the middle (OnNextDiff)", "paint", "next_diff_middle", 5)
    row("Next Diff from the middle and its repaint", "paint", "next_diff_middle_with_paint", 5)
    row("repaint of the same screen without a scroll, top", "paint", "repaint_top")
    row("repaint of the same screen without a scroll, middle", "paint", "repaint_middle")
    row("repaint of the same screen without a scroll, end", "paint", "repaint_end")
    row("Draw into a QImage, top", "paint", "draw_top")
    row("Draw into a QImage, middle", "paint", "draw_middle")
    row("Draw into a QImage, end", "paint", "draw_end")
    row("first paint of the run (glyph cache cold)", "paint", "cold_first_paint")
    row("row index rebuild after a new listing", "paint", "row_index_rebuild")
    row("new listing: notice + rebuild + repaint", "paint", "new_listing_notice_rebuild_paint")
    row("Show Exclusions off: toggle + rebuild", "paint", "show_exclusions_off_toggle_rebuild")
    row("Show Exclusions off: toggle + rebuild + repaint", "paint",
        "show_exclusions_off_toggle_rebuild_paint")
    row("exclusions hidden: paint one screen in the middle", "paint",
        "paint_middle_exclusions_hidden", 5)
    row("exclusions hidden: repaint without a scroll, middle", "paint",
        "repaint_middle_exclusions_hidden")
    row("exclusions hidden: Next Diff from the middle", "paint",
        "next_diff_middle_exclusions_hidden", 5)
    row("exclusions hidden: Next Diff from the middle + repaint", "paint",
        "next_diff_middle_exclusions_hidden_with_paint", 5)
    row("InitInstance with the Diff of (a), paint runs", "paint", "init_instance_with_diff")
    row("paint one screen in the middle, changed characters not marked", "paint",
        "paint_middle_marks_off")
    row("Find with no match, any case (all rows)", "paint", "find_no_match_any_case", 100)
    row("Find with no match, case to match (all rows)", "paint", "find_no_match_match_case", 100)

    print()
    print(f"Listing of changes (x): {info.get(('changes', 'display_lines'), '?')} display lines")
    row("changes: paint one screen at the top, characters marked", "changes", "paint_top")
    row("changes: paint one screen in the middle, characters marked", "changes", "paint_middle")
    row("changes: paint one screen at the end, characters marked", "changes", "paint_end")
    row("changes: paint one screen in the middle, not marked", "changes", "paint_middle_marks_off")
    row("changes: Draw into a QImage, middle, marked", "changes", "draw_middle")
    row("changes: Draw into a QImage, middle, not marked", "changes", "draw_middle_marks_off")
    row("changes: first paint of the run", "changes", "cold_first_paint")
    base = samples.get(("paint", "paint_middle"))
    marked = samples.get(("changes", "paint_middle"))
    if base and marked:
        limit = statistics.median(base) + 1
        med = statistics.median(marked)
        print(f"{'changes marked, middle: median vs (a) middle median + 1 ms':58s} {med:9.3f} "
              f"{limit:9.3f}        {'met' if med <= limit else 'MISSED'}")


if any(kind in ("paint", "changes") for kind, _ in samples):
    paint_tables()
    print()
print(f"{'first screen of (a) vs quorlex-cli --codes (ms; one per round)':58s} {'median':>9s} {'max':>9s} {'n':>4s}")
row("quorlex-cli --codes a1.txt a2.txt > /dev/null, wall", "cli", "wall_ms")
row("quorlex a1.txt a2.txt, launch to first screen", "first", "first_screen_ms")
row("  from main() to the first screen", "first", "first_screen_from_main_ms")
row("  process wall time (ends at the first screen)", "first", "wall_ms")
row("--before's quorlex a1.txt a2.txt, launch to first screen", "bfirst", "first_screen_ms")


def ratio_rows(label, first_kind, cli_kind, target):
    """The ratio of the medians, and the ratio in each round."""
    cli = samples.get((cli_kind, "wall_ms"))
    first = samples.get((first_kind, "first_screen_ms"))
    if not cli or not first:
        return
    ratio = statistics.median(first) / statistics.median(cli)
    print(f"{'ratio of medians, ' + label:58s} {ratio:9.3f} {'':9s} {'':4s}   "
          f"<= {target:g}   {'met' if ratio <= target else 'MISSED'}")
    per_round = collections.defaultdict(dict)
    for line in open(f"{results}/samples.tsv"):
        kind, rnd, *fields = line.rstrip("\n").split("\t")
        if (kind, fields[0]) in ((cli_kind, "wall_ms"), (first_kind, "first_screen_ms")):
            per_round[rnd][kind] = float(fields[1])
    ratios = [r[first_kind] / r[cli_kind] for r in per_round.values()
              if first_kind in r and cli_kind in r]
    print(f"{'  ratio in each round':58s} " + " ".join(f"{r:.2f}" for r in ratios))


ratio_rows("first screen / quorlex-cli", "first", "cli", 1.5)
ratio_rows("--before's first screen / quorlex-cli", "bfirst", "cli", 1.5)
print("first screen in the default window, no profile")

print()
print(f"{'first screen of the merge (m) vs quorlex-cli --codes P F S':58s} {'median':>9s} {'max':>9s} {'n':>4s}")
row("quorlex-cli --codes m_pred.txt m_first.txt m_second.txt, wall", "mcli", "wall_ms")
row("quorlex m_pred.txt m_first.txt m_second.txt, to first screen", "mfirst",
    "first_screen_ms")
row("  from main() to the first screen", "mfirst", "first_screen_from_main_ms")
row("  process wall time (ends at the first screen)", "mfirst", "wall_ms")
row("--before's quorlex P F S, launch to first screen", "bmfirst", "first_screen_ms")
ratio_rows("merge first screen / quorlex-cli", "mfirst", "mcli", 1.3)
ratio_rows("--before's merge first screen / quorlex-cli", "bmfirst", "mcli", 1.3)
PY

grep '^view_bench:' "$RESULTS/stderr.log" >&2
echo "records: $RESULTS" >&2
exit $failed
