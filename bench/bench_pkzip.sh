#!/usr/bin/env bash
# PKZIP -m on 200,000 one-byte files (a door archive's worth) against Info-ZIP zip -m of
# the same files given on its standard input, each from a fresh copy (medians of
# BENCH_RUNS, 1 by default here: copying the files takes a minute). Target: within 2x of zip.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
runs=${BENCH_RUNS:-1}
count=200000

mkdir "$tmp/files"
(cd "$tmp/files" &&
  awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) { f = sprintf("M%06d", i)
    printf "x" > f; close(f) } }')

fresh() {
  rm -rf "$tmp/work" "$tmp/OUT.ZIP"
  cp -r "$tmp/files" "$tmp/work"
}
pkzip() { (cd "$tmp/work" && PATH="$build/bin:$PATH" PKZIP -m "$tmp/OUT.ZIP"); }
zipped() { (cd "$tmp/work" && ls | zip -m -j -q "$tmp/OUT.ZIP" -@); }
moved() { [ -z "$(ls "$tmp/work")" ] || { echo "PKZIP left files behind"; exit 1; }; }
alternate pkzip zipped fresh moved
pk_t=$first_t
zip_t=$second_t

echo "PKZIP (200,000 one-byte files, median of $runs)"
reportRatio PKZIP "$pk_t" "zip -m" "$zip_t" 2
