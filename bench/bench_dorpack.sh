#!/usr/bin/env bash
# DORPACK: the conversion of a 64 MB door capture against cat of it into a file, the whole
# run (PKUNZIP, conversion, PKZIP) against unzip and zip alone, and the peak memory of the
# conversion for a 1 MB and a 64 MB capture. Medians of several runs.
# Targets: conversion within 1.25x of cat; whole run within 1.1x of the archivers alone; peak
# memory the same within 1 MB at both sizes, and under 8 MB.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_door" capture 64 "$tmp/BIG.TXT"
"$build/bench/gen_door" capture 1 "$tmp/SMALL.TXT"
cat "$tmp/BIG.TXT" >/dev/null  # into the page cache

convert() {  # capture -> packet files in $tmp/conv; prints "seconds peak-kB"
  rm -rf "$tmp/conv" && mkdir "$tmp/conv"
  "$build/bench/timer" dorpack "$1" "$tmp/conv"
}
measureConversion "$tmp/BIG.TXT" "$tmp/SMALL.TXT"
kestrelLayout() { convert "$tmp/BIG.TXT" >/dev/null; }
standardLayout() { QWK_LAYOUT=standard convert "$tmp/BIG.TXT" >/dev/null; }
alternate kestrelLayout standardLayout
kestrel_t=$first_t standard_t=$second_t

# The whole run: DORPACK MYDOOR with the door packet in the packet directory.
mkdir -p "$tmp/start" "$tmp/mail" "$tmp/kest" "$tmp/door" "$tmp/alone"
cp "$tmp/BIG.TXT" "$tmp/door/MYDOOR.TXT"
(cd "$tmp/door" && zip -q -j "$tmp/mail/MYDOOR.ZIP" MYDOOR.TXT)
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/mail" --remove-work 1
dorpack() {
  rm -f "$tmp/mail/MYDOOR.QWK"
  (cd "$tmp/start" && env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    DORPACK MYDOOR)
}
archivers() {  # what the archivers alone do in a run: unpack the door packet, pack the files
  rm -rf "$tmp/alone" "$tmp/alone.zip" && mkdir "$tmp/alone"
  (cd "$tmp/alone" && unzip -q "$tmp/mail/MYDOOR.ZIP" && rm MYDOOR.TXT &&
    cp "$tmp/conv"/* . && zip -q -j -m "$tmp/alone.zip" -- *)
}
convert "$tmp/BIG.TXT" >/dev/null
alternate dorpack archivers
run_t=$first_t
arch_t=$second_t

echo "DORPACK (64 MB door capture, 20 mail areas, median of $runs)"
reportConversion
echo "  standard layout ${standard_t}s, Kestrel's ${kestrel_t}s:" \
  "$(ratio "$standard_t" "$kestrel_t")x (alternated)"
reportRatio "whole run" "$run_t" "unzip and zip alone" "$arch_t" 1.1 alternated
reportMemory "capture"
