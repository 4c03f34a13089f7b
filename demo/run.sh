#!/usr/bin/env bash
# Runs the programs on the bundled samples in a scratch directory and shows what each made.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for part in brdpack brdpost dorpack dorpost layouts; do
  [ -e "$here/$part.sh" ] && bash "$here/$part.sh" "$build"
done
