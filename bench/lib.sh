# Shared by run_engine_bench.sh and run_merge_bench.sh; sourced, not run.
#
# A run registers its commands (bench_add), the ratios it wants (bench_ratio) and the
# difference texts to verify (bench_check), then bench_run measures:
#   1. the inputs are read once so that every command finds them in the page cache;
#   2. each command runs once under /usr/bin/time -v for its peak resident set (this run
#      is also its warm-up, and where its output is checked);
#   3. N rounds, each running every command once, the order rotated from round to round,
#      so that a drift of the machine hits all commands alike; the wall time of a run is
#      taken from bash's $EPOCHREALTIME, which costs no extra process.
# With --hyperfine the timed rounds are left to hyperfine (one command after the other,
# not interleaved) and its JSON export is kept.
# Exit statuses 0 and 1 mean "same" and "different" to diff, diff3 and quorlex-cli, and
# git merge-file returns its number of conflicts; each command says which statuses are
# fine, any other is trouble.

set -u
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$BENCH_DIR/.." && pwd)

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_USE_HYPERFINE=0
BENCH_SCALE=1
BENCH_SEED=20240601
BENCH_OUT=$BENCH_DIR/out
BENCH_CHECK=1
BENCH_CASES=""
QUORLEX_CLI=${QUORLEX_CLI:-$REPO_DIR/build/bin/quorlex-cli}

bench_usage() {
  cat <<USAGE
usage: $(basename "$0") [OPTION]...
  -n, --runs N      timed runs of each command (default: 5, or \$BENCH_RUNS)
      --cases LIST  $BENCH_CASES_HELP
      --hyperfine   let hyperfine time the runs (not interleaved); keeps its JSON export
      --scale S     multiply the generated line counts by S (default: 1)
      --seed N      seed of the input generator (default: 20240601)
      --cli PATH    the quorlex-cli to measure (default: \$QUORLEX_CLI, else build/bin/quorlex-cli)
      --no-check    do not verify the difference texts against the inputs
      --out DIR     inputs go to DIR/inputs, records to DIR/results (default: bench/out)
  -h, --help
USAGE
}

bench_parse_args() {
  while [ $# -gt 0 ]; do
    case "$1" in
      -n | --runs) BENCH_RUNS=$2; shift ;;
      --runs=*) BENCH_RUNS=${1#*=} ;;
      --cases) BENCH_CASES=$2; shift ;;
      --cases=*) BENCH_CASES=${1#*=} ;;
      --hyperfine) BENCH_USE_HYPERFINE=1 ;;
      --scale) BENCH_SCALE=$2; shift ;;
      --scale=*) BENCH_SCALE=${1#*=} ;;
      --seed) BENCH_SEED=$2; shift ;;
      --seed=*) BENCH_SEED=${1#*=} ;;
      --cli) QUORLEX_CLI=$2; shift ;;
      --cli=*) QUORLEX_CLI=${1#*=} ;;
      --no-check) BENCH_CHECK=0 ;;
      --out) BENCH_OUT=$2; shift ;;
      --out=*) BENCH_OUT=${1#*=} ;;
      -h | --help) bench_usage; exit 0 ;;
      *) echo "$(basename "$0"): unknown argument '$1'" >&2; bench_usage >&2; exit 2 ;;
    esac
    shift
  done
  case "$BENCH_RUNS" in
    '' | *[!0-9]* | 0) echo "$(basename "$0"): --runs needs a positive number" >&2; exit 2 ;;
  esac
}

# Installs what the benchmarks run (scripts/setup.sh keeps the list), when anything is
# missing. In a subshell: setup.sh sets options that these scripts do not want.
bench_install() {
  (. "$REPO_DIR/scripts/setup.sh" && quorlex_install_bench_packages) >&2 || {
    echo "$(basename "$0"): cannot install the packages the benchmarks need" >&2
    exit 2
  }
}

bench_prepare() {
  bench_install
  if [ ! -x "$QUORLEX_CLI" ]; then
    echo "$(basename "$0"): no quorlex-cli at $QUORLEX_CLI" >&2
    echo "  build it (./run.sh, or cmake --build build --target quorlex-cli), or point --cli or" >&2
    echo "  QUORLEX_CLI at it" >&2
    exit 2
  fi
  QUORLEX_CLI=$(cd "$(dirname "$QUORLEX_CLI")" && pwd)/$(basename "$QUORLEX_CLI")
  BENCH_INPUTS=$BENCH_OUT/inputs
  BENCH_RUN_DIR=$BENCH_OUT/results/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)
  mkdir -p "$BENCH_RUN_DIR"
  : > "$BENCH_RUN_DIR/cmds.tsv"
  : > "$BENCH_RUN_DIR/ratios.tsv"
  : > "$BENCH_RUN_DIR/checks.tsv"
  BENCH_IDS=()
  BENCH_FILES=()
}

# bench_gen SETS: writes (or keeps, when current) the generated inputs of SETS.
bench_gen() {
  python3 "$BENCH_DIR/gen_inputs.py" --out "$BENCH_INPUTS" --sets "$1" \
    --seed "$BENCH_SEED" --scale "$BENCH_SCALE" || exit 2
}

# bench_pairs_file FILE COUNT FIRST SECOND: writes FILE with the pair COUNT times, one a
# line, for xargs -n 2. A run too short for the clock (two tiny files take about a
# millisecond) is timed as a batch of runs, one process each, the same for every program.
bench_pairs_file() {
  local file=$1 count=$2 k
  : > "$file"
  for ((k = 0; k < count; k++)); do printf '%s %s\n' "$3" "$4" >> "$file"; done
}

# bench_check_now ID FIRST SECOND COMMAND...: runs COMMAND once, outside the
# timing, and records whether its output is a difference text of FIRST and SECOND, as
# bench_check does for the commands it times; for an ID whose timed command is a batch.
bench_check_now() {
  [ "$BENCH_CHECK" = 1 ] || return 0
  local id=$1 first=$2 second=$3 out log
  shift 3
  out=$BENCH_RUN_DIR/output-$id.tmp
  log=$BENCH_RUN_DIR/check-$id.log
  "$@" < /dev/null > "$out" 2> "$log"
  if python3 "$BENCH_DIR/check_difftext.py" "$out" "$first" "$second" 2>> "$log"; then
    printf '%s\tok\n' "$id" >> "$BENCH_RUN_DIR/checks.tsv"
  else
    printf '%s\tWRONG (see %s)\n' "$id" "$(basename "$log")" >> "$BENCH_RUN_DIR/checks.tsv"
  fi
  rm -f "$out"
}

bench_size() {
  local total=0 f
  for f in "$@"; do total=$((total + $(stat -c %s "$f"))); done
  echo "$total"
}

# bench_add ID LABEL MEM_TARGET OK_STATUSES -- INPUT... -- COMMAND...
#   MEM_TARGET: largest peak resident set as a multiple of the inputs' size, or -.
bench_add() {
  local id=$1 label=$2 memt=$3 ok=$4
  shift 4
  [ "$1" = -- ] && shift
  local inputs=()
  while [ "$1" != -- ]; do inputs+=("$1"); shift; done
  shift
  local cmd
  cmd=$(printf '%q ' "$@")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$label" "$(bench_size "${inputs[@]}")" "$memt" "$ok" "${cmd% }" \
    >> "$BENCH_RUN_DIR/cmds.tsv"
  BENCH_IDS+=("$id")
  BENCH_FILES+=("${inputs[@]}")
  eval "BENCH_CMD_$id=\${cmd% }"
  eval "BENCH_CHECK_$id="
}

# bench_ratio LABEL NUMERATOR_ID DENOMINATOR_ID TARGET
bench_ratio() {
  printf '%s\t%s\t%s\t%s\n' "$@" >> "$BENCH_RUN_DIR/ratios.tsv"
}

# bench_check ID FIRST SECOND: the output of ID must be a difference text of FIRST and SECOND.
bench_check() {
  [ "$BENCH_CHECK" = 1 ] || return 0
  eval "BENCH_CHECK_$1=\$(printf '%q ' \"\$2\" \"\$3\")"
}

bench_cmd() { eval "printf '%s' \"\$BENCH_CMD_$1\""; }

bench_run() {
  local log=$BENCH_RUN_DIR/stderr.log id cmd check status
  : > "$log"
  {
    echo "date: $(date -Is)"
    echo "host: $(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(nproc) CPUs"
    echo "quorlex-cli: $QUORLEX_CLI"
    echo "runs: $BENCH_RUNS; timing: $([ "$BENCH_USE_HYPERFINE" = 1 ] && echo hyperfine || echo interleaved loop)"
    echo "inputs: $BENCH_INPUTS (seed $BENCH_SEED, scale $BENCH_SCALE)"
    echo "diff: $(diff --version | head -1); git: $(git --version 2> /dev/null || echo none)"
  } > "$BENCH_RUN_DIR/env.txt"

  cat "${BENCH_FILES[@]}" > /dev/null

  : > "$BENCH_RUN_DIR/mem.tsv"
  for id in "${BENCH_IDS[@]}"; do
    cmd=$(bench_cmd "$id")
    eval "check=\$BENCH_CHECK_$id"
    echo "== $id (peak memory): $cmd" >> "$log"
    local out=/dev/null
    [ -n "$check" ] && out=$BENCH_RUN_DIR/output.tmp
    eval "/usr/bin/time -v -o \"\$BENCH_RUN_DIR/time-v.tmp\" $cmd" < /dev/null > "$out" 2>> "$log"
    status=$?
    local rss
    rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$BENCH_RUN_DIR/time-v.tmp")
    printf '%s\t%s\t%s\n' "$id" "${rss:--}" "$status" >> "$BENCH_RUN_DIR/mem.tsv"
    sed "s/^/[$id] /" "$BENCH_RUN_DIR/time-v.tmp" >> "$BENCH_RUN_DIR/time-v.log"
    if [ -n "$check" ]; then
      if eval "python3 \"\$BENCH_DIR/check_difftext.py\" \"\$out\" $check" 2>> "$log"; then
        printf '%s\tok\n' "$id" >> "$BENCH_RUN_DIR/checks.tsv"
      else
        printf '%s\tWRONG (see stderr.log)\n' "$id" >> "$BENCH_RUN_DIR/checks.tsv"
      fi
      rm -f "$out"
    fi
    echo "  $id: peak ${rss:-?} KiB, exit $status" >&2
  done
  rm -f "$BENCH_RUN_DIR/time-v.tmp"

  : > "$BENCH_RUN_DIR/times.tsv"
  if [ "$BENCH_USE_HYPERFINE" = 1 ]; then
    local args=()
    for id in "${BENCH_IDS[@]}"; do args+=(-n "$id" "$(bench_cmd "$id")"); done
    hyperfine -i --runs "$BENCH_RUNS" --style basic \
      --export-json "$BENCH_RUN_DIR/hyperfine.json" "${args[@]}" >> "$BENCH_RUN_DIR/hyperfine.log" 2>&1 || {
      echo "hyperfine failed, see $BENCH_RUN_DIR/hyperfine.log" >&2
      return 1
    }
    return 0
  fi

  local n=${#BENCH_IDS[@]} round k t0 t1
  for ((round = 1; round <= BENCH_RUNS; round++)); do
    for ((k = 0; k < n; k++)); do
      id=${BENCH_IDS[$(((k + round - 1) % n))]}
      cmd=$(bench_cmd "$id")
      t0=$EPOCHREALTIME
      eval "$cmd" < /dev/null > /dev/null 2>> "$log"
      status=$?
      t1=$EPOCHREALTIME
      t0=${t0/./}
      t1=${t1/./}
      printf '%s\t%s\t%d.%06d\t%s\n' "$id" "$round" $(((t1 - t0) / 1000000)) $(((t1 - t0) % 1000000)) "$status" \
        >> "$BENCH_RUN_DIR/times.tsv"
    done
    echo "  round $round of $BENCH_RUNS done" >&2
  done
}

bench_report() {
  local rc
  echo
  cat "$BENCH_RUN_DIR/env.txt"
  echo
  python3 "$BENCH_DIR/report.py" "$BENCH_RUN_DIR" | tee "$BENCH_RUN_DIR/table.txt"
  rc=${PIPESTATUS[0]}
  ln -sfn "$(basename "$BENCH_RUN_DIR")" "$BENCH_OUT/results/latest-$(basename "$0" .sh)"
  echo
  echo "records: $BENCH_RUN_DIR"
  [ "$rc" = 0 ] || echo "some command ran into trouble; see $BENCH_RUN_DIR/stderr.log" >&2
  return "$rc"
}
