#!/usr/bin/env bash
# BRDPOST: conversion time of a 64 MB reply file against cat of it, and peak memory for a
# 1 MB and a 64 MB reply file. Usage: bench_brdpost.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d /tmp/brdpost-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir -p mail reply start kest

"$build/bench/gen_reply" 1 SMALL.MSG SMALL.DAT
"$build/bench/gen_reply" 64 BIG.MSG BIG.DAT

now() { date +%s%N; }
# Best of three, in milliseconds; each run writes a file that did not exist before.
best_cat() {
  local best=
  for _ in 1 2 3; do
    rm -f cat.out
    local t0 t1
    t0=$(now)
    cat BIG.MSG >cat.out
    t1=$(now)
    local ms=$(((t1 - t0) / 1000000))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  rm -f cat.out
  echo "$best"
}
# In-process conversion: "<seconds> <peak KB>", best time of three.
best_convert() {
  local msg=$1 dat=$2 best= line
  for _ in 1 2 3; do
    rm -f OUT.PCB
    line=$("$build/bench/timer" brdpost "$msg" "$dat" OUT.PCB)
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  rm -f OUT.PCB
  echo "$best"
}

cat BIG.MSG >/dev/null  # into the page cache
cat_ms=$(best_cat)
big=$(best_convert BIG.MSG BIG.DAT)
small=$(best_convert SMALL.MSG SMALL.DAT)
conv_ms=$(awk -v s="${big% *}" 'BEGIN { printf "%d", s * 1000 }')
echo "BRDPOST: 64 MB reply file: conversion ${conv_ms} ms, cat ${cat_ms} ms," \
  "ratio $(awk -v a="$conv_ms" -v b="$cat_ms" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')" \
  "(target 3 or below)"
echo "BRDPOST: peak memory of the conversion: 1 MB file ${small#* } KB, 64 MB file ${big#* } KB" \
  "(target: the same within 1024 KB, under 8192 KB)"

# The whole program on zipped packets, as a user runs it, packed as DORPOST's benchmark packs
# them. The peak is that of the process and of the archiver it starts, whichever is larger.
# The 64 MB run is then timed against what unzip alone does in it (the two alternate,
# medians of three); target 1.2x.
if [ -x /usr/bin/time ] && [ -x "$build/bin/PKUNZIP" ]; then
  "$build/bin/kestcfg" kest/KESTRL.CFG --name "JOHN DOE" --packet-dir "$scratch/mail" \
    --reply-dir "$scratch/reply"
  brdpost() {  # SIZE [COMMAND...]: BRDPOST BRDSIZE, run under COMMAND
    local size=$1
    shift
    rm -f "reply/BRD$size.PCB"
    (cd start && PATH="$build/bin:$PATH" KESTDIR="$scratch/kest" "$@" "$build/bin/BRDPOST" \
      "BRD$size" >/dev/null)
  }
  for size in SMALL BIG; do
    cp "$size.MSG" "$size.copy" && mv "$size.copy" "BRD$size.MSG"
    cp "$size.DAT" CONTROL.DAT
    zip -j -q "reply/BRD$size.REP" "BRD$size.MSG"
    zip -j -q "mail/BRD$size.QWK" CONTROL.DAT
    rm -f "BRD$size.MSG" CONTROL.DAT
    figures=$(brdpost "$size" /usr/bin/time -f '%e %M' -o ../time.out && cat time.out)
    echo "BRDPOST: whole run with unpacking, $( [ $size = BIG ] && echo 64 || echo 1) MB:" \
      "${figures% *} s, peak ${figures#* } KB"
  done
  alone() {
    rm -rf alone && mkdir alone
    (cd alone && unzip -q -o ../reply/BRDBIG.REP && unzip -q -o ../mail/BRDBIG.QWK CONTROL.DAT)
  }
  ms() { local t0 t1; t0=$(now); "$@"; t1=$(now); echo $(((t1 - t0) / 1000000)); }
  : >run.all
  : >alone.all
  for _ in 1 2 3; do
    ms brdpost BIG >>run.all
    ms alone >>alone.all
  done
  mid() { sort -n "$1" | sed -n 2p; }
  run_ms=$(mid run.all)
  alone_ms=$(mid alone.all)
  ratio=$(awk -v a="$run_ms" -v b="$alone_ms" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')
  echo "BRDPOST: whole run 64 MB ${run_ms} ms, unzip alone ${alone_ms} ms: ${ratio}x" \
    "(target 1.2x): $(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "MISSED") }')"
fi
