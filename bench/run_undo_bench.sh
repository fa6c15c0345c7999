#!/usr/bin/env bash
# Undo and Redo of one row operation in a 1,000,000-line listing (see bench/README.md):
#   bench/run_undo_bench.sh [--lines N] [--reps R]
# Builds undo_bench in build/ (Release) and runs it; the figures are milliseconds.
set -u
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$BENCH_DIR/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO_DIR/build}
(. "$REPO_DIR/scripts/setup.sh" && quorlex_install_packages) >&2 || exit 1
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$REPO_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target undo_bench > /dev/null || exit 1
echo "host: $(uname -srm), $(nproc) CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$BUILD_DIR/bin/undo_bench" "$@"
