#!/usr/bin/env bash
# Builds a release build and starts the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
quorlex_install_packages >&2

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(quorlex_jobs)" >&2

if [ -x build/bin/quorlex ]; then
  exec build/bin/quorlex "$@"
fi
exec build/bin/quorlex-cli "$@"
