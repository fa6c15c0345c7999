#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: first the
# release build with all parts, then the libraries without Qt under AddressSanitizer
# and UndefinedBehaviorSanitizer, last each fuzz target for a few seconds
# (QUORLEX_FUZZ_SECONDS, 4 unless set; scripts/fuzz.sh runs them longer).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
quorlex_install_packages

jobs=$(quorlex_jobs)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORLEX_SANITIZE=ON -DQUORLEX_BUILD_APP=OFF -DQUORLEX_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

QUORLEX_FUZZ_SECONDS=${QUORLEX_FUZZ_SECONDS:-4} scripts/fuzz.sh
