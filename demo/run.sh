#!/usr/bin/env bash
# Runs the programs on the bundled samples in a scratch directory, shows what each made, and
# ends with a summary of the runs.
#   demo/run.sh [BUILD_DIR] [--dumps]   (--dumps: every file byte by byte as well)
set -euo pipefail
build=build dumps=0
for arg in "$@"; do
  case $arg in
    --dumps) dumps=1 ;;
    *) build=$arg ;;
  esac
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export DEMO_DUMPS=$dumps DEMO_SUMMARY=$summary
for part in brdpack brdpost dorpack dorpost layouts; do
  [ -e "$here/$part.sh" ] && bash "$here/$part.sh" "$build"
done
echo "=== Summary: each program on the bundled samples (demo/samples), in a scratch drive C:"
cat "$summary"
echo
echo "The scratch directory is removed again. README's walkthrough does the same on a drive C:"
echo "of your own; man brdpack (dorpack, brdpost, dorpost) tells each program's options."
if [ "$dumps" = 0 ]; then
  echo "Every file byte by byte (headers, index records, blocks): make demo DUMPS=1."
fi
