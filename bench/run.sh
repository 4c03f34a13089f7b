#!/usr/bin/env bash
# Runs every benchmark part (bench/bench_*.sh) against the build directory given.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for part in "$here"/bench_*.sh; do
  [ -e "$part" ] || continue
  bash "$part" "$build"
done
