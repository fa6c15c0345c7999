#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
set -euo pipefail

QUORLEX_PACKAGES=(
  g++ cmake ninja-build pkg-config
  # the static C library: quorlex-cli is linked whole
  libc6-dev
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  diffutils
  clang libclang-rt-14-dev
  git python3 xvfb xauth xdotool imagemagick
)

# What the benchmark scripts in bench/ run beside the build: the input generator and
# report (Python), the tools measured against quorlex-cli, and the timers.
QUORLEX_BENCH_PACKAGES=(
  python3-minimal diffutils git time hyperfine
)

quorlex_install_packages() {
  local missing=()
  local p
  for p in "${QUORLEX_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

quorlex_install_bench_packages() {
  quorlex_install_packages "${QUORLEX_BENCH_PACKAGES[@]}"
}

quorlex_jobs() {
  nproc 2>/dev/null || echo 2
}
