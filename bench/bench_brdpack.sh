#!/usr/bin/env bash
# BRDPACK: conversion of a 64 MB capture against cat, the whole run against zip of the packet
# files alone, and the peak memory for a 1 MB and a 64 MB capture. Medians of several runs.
# Targets: conversion within 1.25x of cat; whole run within 1.1x of zip alone; peak memory the
# same within 1 MB at both sizes, and under 8 MB.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_capture" "$tmp/BIG.CAP" 64M 20
"$build/bench/gen_capture" "$tmp/SMALL.CAP" 1M 20
cat "$tmp/BIG.CAP" >/dev/null  # into the page cache

convert() {  # capture -> packet files in $tmp/conv; prints "seconds peak-kB"
  rm -rf "$tmp/conv" && mkdir "$tmp/conv"
  "$build/bench/timer" brdpack "$1" "$tmp/conv"
}
measureConversion "$tmp/BIG.CAP" "$tmp/SMALL.CAP"
kestrelLayout() { convert "$tmp/BIG.CAP" >/dev/null; }
standardLayout() { QWK_LAYOUT=standard convert "$tmp/BIG.CAP" >/dev/null; }
alternate kestrelLayout standardLayout
kestrel_t=$first_t standard_t=$second_t

# The whole run: BRDPACK MYBOARD with the capture in the packet directory, PKZIP included.
mkdir -p "$tmp/start" "$tmp/mail" "$tmp/kest"
ln -s "$tmp/BIG.CAP" "$tmp/mail/MYBOARD.CAP"
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/mail" --remove-work 1
brdpack() {
  rm -f "$tmp/mail/MYBOARD.QWK"
  (cd "$tmp/start" && env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    BRDPACK MYBOARD)
}
zipalone() {  # what the archiver alone does in a run: pack the packet files
  rm -f "$tmp/alone.zip"
  (cd "$tmp/conv" && zip -q -j "$tmp/alone.zip" -- *)
}
convert "$tmp/BIG.CAP" >/dev/null
alternate brdpack zipalone
run_t=$first_t
zip_t=$second_t

run_kb=$( (cd "$tmp/start" && rm -f "$tmp/mail/MYBOARD.QWK" &&
  env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    /usr/bin/time -f %M BRDPACK MYBOARD 2>&1 >/dev/null) | tail -1)

echo "BRDPACK (64 MB capture, 20 conferences, median of $runs)"
reportConversion
echo "  standard layout ${standard_t}s, Kestrel's ${kestrel_t}s:" \
  "$(ratio "$standard_t" "$kestrel_t")x (alternated)"
reportRatio "whole run" "$run_t" "zip of the packet files" "$zip_t" 1.1 alternated
reportMemory "capture"
echo "  peak memory of the whole run, PKZIP and zip included: ${run_kb} kB (64 MB capture)"
