#!/usr/bin/env bash
# DORPOST: the conversion of 64 MB of replies into the door's reply script against cat of
# the reply file into a file, the whole run (two PKUNZIP, conversion) against unzip alone,
# and the peak memory of the conversion for 1 MB and 64 MB of replies. Medians of several runs.
# Targets: conversion within 1.25x of cat; whole run within 1.2x of unzip alone; peak memory
# the same within 1 MB at both sizes, and under 8 MB.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_door" reply 64 "$tmp/BIG.MSG" "$tmp/CONTROL.DAT"
"$build/bench/gen_door" reply 1 "$tmp/SMALL.MSG" "$tmp/CONTROL.DAT"
cat "$tmp/BIG.MSG" >/dev/null  # into the page cache

convert() {  # replies -> $tmp/OUT.ZPM; prints "seconds peak-kB"
  rm -f "$tmp/OUT.ZPM"
  "$build/bench/timer" dorpost "$1" "$tmp/CONTROL.DAT" "$tmp/OUT.ZPM"
}
measureConversion "$tmp/BIG.MSG" "$tmp/SMALL.MSG"

# The whole run: DORPOST -E MYDOOR with the packets in their directories.
mkdir -p "$tmp/start" "$tmp/mail" "$tmp/reply" "$tmp/kest" "$tmp/pack" "$tmp/alone"
cp "$tmp/BIG.MSG" "$tmp/pack/MYDOOR.MSG"
(cd "$tmp/pack" && zip -q -j "$tmp/reply/MYDOOR.REP" MYDOOR.MSG)
cp "$tmp/CONTROL.DAT" "$tmp/pack/CONTROL.DAT"
(cd "$tmp/pack" && zip -q -j "$tmp/mail/MYDOOR.QWK" CONTROL.DAT)
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/reply" --remove-work 1
dorpost() {
  rm -f "$tmp/reply/MYDOOR.ZPM"
  (cd "$tmp/start" && env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    DORPOST -E MYDOOR)
}
archivers() { unpackRepliesAlone "$tmp/reply/MYDOOR.REP" "$tmp/mail/MYDOOR.QWK"; }
alternate dorpost archivers
run_t=$first_t
arch_t=$second_t

echo "DORPOST (64 MB of replies, 20 conferences, median of $runs)"
reportConversion
reportRatio "whole run" "$run_t" "unzip alone" "$arch_t" 1.2 alternated
reportMemory "of replies"
