#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each of them for
# SECONDS (default 4), as many at a time as there are processors. Inputs found are kept
# in build-fuzz/tests/fuzz/found/ for the next run; a failing input is written to
# build-fuzz/tests/fuzz/crashes/TARGET/ and can be replayed with
# build-fuzz/bin/TARGET FILE.
#   scripts/fuzz.sh 600      ten minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
quorlex_install_packages

seconds=${1:-${QUORLEX_FUZZ_SECONDS:-4}}
jobs=$(quorlex_jobs)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORLEX_FUZZ=ON -DQUORLEX_FUZZ_SECONDS="$seconds"
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
