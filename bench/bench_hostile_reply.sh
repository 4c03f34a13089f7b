#!/usr/bin/env bash
# BRDPOST and DORPOST on hostile reply files: the conversion's peak resident memory on one
# reply of 999,999 blocks (the most a header can count, about 128 MB of body) made of
# ordinary lines, of one line without any mark or LF, and of blanks ending in one letter.
# Target: under 8 MB, whatever the reply holds. The time is shown for information.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

echo "BRDPOST, DORPOST (one reply of 999,999 blocks)"
for kind in lines unbroken blanks; do
  "$build/bench/gen_reply" long "$kind" "$tmp/LONG.MSG" "$tmp/CONTROL.DAT"
  for program in brdpost dorpost; do
    rm -f "$tmp/OUT"
    read -r took kb < <("$build/bench/timer" "$program" "$tmp/LONG.MSG" "$tmp/CONTROL.DAT" "$tmp/OUT")
    echo "  ${program^^} $kind: conversion ${took}s, peak memory ${kb} kB:" \
      "$(verdict "$kb" 8191) (under 8 MB)"
  done
done
rm -f "$tmp/LONG.MSG" "$tmp/OUT"
