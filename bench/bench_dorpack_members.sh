#!/usr/bin/env bash
# DORPACK on a door packet of 200,000 one-byte members beside its capture text against what
# the archivers alone do with it: unzip of the door packet, then zip -m of the unpacked files
# and the packet files given on its standard input (medians of BENCH_RUNS, 1 by default here:
# each run makes 200,000 files twice). Target: within 2x of the archivers alone.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
runs=${BENCH_RUNS:-1}
count=${BENCH_MEMBERS:-200000}

mkdir -p "$tmp/files" "$tmp/start" "$tmp/mail" "$tmp/kest"
"$build/bench/gen_door" capture 1 "$tmp/files/MYDOOR.TXT"
(cd "$tmp/files" &&
  awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) { f = sprintf("M%06d", i)
    printf "x" > f; close(f) } }' &&
  ls | zip -q -j "$tmp/mail/MYDOOR.ZIP" -@)
rm -rf "$tmp/files"
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/mail" --remove-work 1
# The packet files the conversion writes, for the archivers' side.
mkdir "$tmp/conv"
(cd "$tmp/conv" && unzip -q "$tmp/mail/MYDOOR.ZIP" MYDOOR.TXT)
mkdir "$tmp/packet"
"$build/bench/timer" dorpack "$tmp/conv/MYDOOR.TXT" "$tmp/packet" >/dev/null

fresh() { rm -rf "$tmp/mail/MYDOOR.QWK" "$tmp/alone" "$tmp/alone.zip"; }
dorpack() {
  (cd "$tmp/start" && env -u COMSPEC -u TERM KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" \
    DORPACK MYDOOR)
}
archivers() {
  mkdir "$tmp/alone"
  (cd "$tmp/alone" && unzip -q "$tmp/mail/MYDOOR.ZIP" && rm MYDOOR.TXT &&
    cp "$tmp/packet"/* . && ls | zip -m -j -q "$tmp/alone.zip" -@)
}
packed() {
  local n
  n=$(unzip -Z1 "$tmp/mail/MYDOOR.QWK" | grep -c '^M[0-9]')
  [ "$n" = $count ] || { echo "DORPACK packed $n of the $count members"; exit 1; }
}
alternate dorpack archivers fresh packed
run_t=$first_t
arch_t=$second_t

echo "DORPACK (door packet of $count one-byte members, median of $runs)"
reportRatio "whole run" "$run_t" "unzip and zip -m -@ alone" "$arch_t" 2 alternated
r=$(ratio "$run_t" "$arch_t")
[ "$(verdict "$r" 2)" = met ] ||
  echo "  missed: the ratio is $(awk -v r="$r" 'BEGIN { printf "%.2f", r / 2 }') times the target"
