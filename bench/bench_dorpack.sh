#!/usr/bin/env bash
# DORPACK's conversion: the door capture into the packet files, timed in process against
# `cat` of the same input into a file, and its peak memory at 1 MB and 64 MB of capture.
# Targets: within 3x of cat on 64 MB; peak memory the same within 1 MB at both sizes, and
# under 8 MB.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
gen=$build/bench/gen_door
timer=$build/bench/door_timer
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

best() { sort -n | head -1; }

echo "== DORPACK conversion (door capture -> MESSAGES.DAT, index files, CONTROL.DAT)"
declare -A seconds rss
for mb in 1 64; do
  "$gen" capture "$mb" "$tmp/IN$mb.TXT"
  runs=()
  for _ in 1 2 3; do
    rm -rf "$tmp/work" && mkdir "$tmp/work"
    runs+=("$("$timer" pack "$tmp/IN$mb.TXT" "$tmp/work")")
  done
  seconds[$mb]=$(printf '%s\n' "${runs[@]}" | awk '{print $1}' | best)
  rss[$mb]=$(printf '%s\n' "${runs[@]}" | awk '{print $2}' | sort -n | tail -1)
  echo "  ${mb} MB capture: ${seconds[$mb]} s, peak ${rss[$mb]} KB"
done
cats=()
for _ in 1 2 3; do
  start=$(date +%s%N)
  cat "$tmp/IN64.TXT" > "$tmp/copy"
  cats+=("$(( $(date +%s%N) - start ))")
done
cat_s=$(printf '%s\n' "${cats[@]}" | best | awk '{printf "%.3f", $1 / 1e9}')
echo "  cat of 64 MB into a file: ${cat_s} s"

awk -v conv="${seconds[64]}" -v cat="$cat_s" -v small="${rss[1]}" -v large="${rss[64]}" 'BEGIN {
  ratio = conv / (cat > 0 ? cat : 0.001)
  printf "  speed:  %.1fx of cat (target 3x): %s\n", ratio, ratio <= 3 ? "met" : "MISSED"
  printf "  memory: %d KB more at 64 MB than at 1 MB (target 1024): %s\n", large - small,
         large - small <= 1024 ? "met" : "MISSED"
  printf "  memory: peak %d KB (target under 8192): %s\n", large, large < 8192 ? "met" : "MISSED"
}'
