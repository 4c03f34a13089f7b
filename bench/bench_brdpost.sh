#!/usr/bin/env bash
# BRDPOST: the conversion of a 64 MB reply file into the board's reply file against cat of the
# reply file into a file, the whole run (two PKUNZIP, conversion) against unzip alone, and the
# peak memory of the conversion for a 1 MB and a 64 MB reply file. Medians of several runs.
# Targets: conversion within 1.25x of cat; whole run within 1.2x of unzip alone; peak memory
# the same within 1 MB at both sizes, and under 8 MB.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_reply" 64 "$tmp/BIG.MSG" "$tmp/BIG.DAT"
"$build/bench/gen_reply" 1 "$tmp/SMALL.MSG" "$tmp/SMALL.DAT"
cat "$tmp/BIG.MSG" >/dev/null  # into the page cache

convert() {  # replies -> $tmp/OUT.PCB; prints "seconds peak-kB"
  rm -f "$tmp/OUT.PCB"
  "$build/bench/timer" brdpost "$1" "${1%.MSG}.DAT" "$tmp/OUT.PCB"
}
measureConversion "$tmp/BIG.MSG" "$tmp/SMALL.MSG"

# The whole program on zipped packets, as a user runs it: BRDPOST BRDBIG and BRDSMALL.
mkdir -p "$tmp/start" "$tmp/mail" "$tmp/reply" "$tmp/kest" "$tmp/pack"
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/reply"
for size in SMALL BIG; do
  cp "$tmp/$size.MSG" "$tmp/pack/BRD$size.MSG"
  cp "$tmp/$size.DAT" "$tmp/pack/CONTROL.DAT"
  (cd "$tmp/pack" && zip -q -j "$tmp/reply/BRD$size.REP" "BRD$size.MSG" &&
    zip -q -j "$tmp/mail/BRD$size.QWK" CONTROL.DAT && rm -f "BRD$size.MSG" CONTROL.DAT)
done
brdpost() {  # SIZE [COMMAND...]: BRDPOST BRDSIZE, run under COMMAND
  local size=$1
  shift
  rm -f "$tmp/reply/BRD$size.PCB"
  (cd "$tmp/start" && env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    "$@" BRDPOST "BRD$size")
}
bigRun() { brdpost BIG; }
archivers() { unpackRepliesAlone "$tmp/reply/BRDBIG.REP" "$tmp/mail/BRDBIG.QWK"; }
alternate bigRun archivers
run_t=$first_t
arch_t=$second_t
# The peak of a whole run is that of the process and of the archiver it starts, whichever is
# larger.
peak() { brdpost "$1" /usr/bin/time -f %M -o "$tmp/peak" >/dev/null && tail -1 "$tmp/peak"; }

echo "BRDPOST (64 MB of replies, 20 conferences, median of $runs)"
reportConversion
reportRatio "whole run" "$run_t" "unzip alone" "$arch_t" 1.2 alternated
reportMemory "of replies"
echo "  peak memory of the whole run, PKUNZIP and unzip included: $(peak SMALL) kB (1 MB)," \
  "$(peak BIG) kB (64 MB)"
