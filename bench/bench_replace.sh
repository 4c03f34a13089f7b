#!/usr/bin/env bash
# The replacement of an output (a packet, a reply file): written under a scratch name beside
# it and renamed over the earlier one, with the sync of the file and its directory that the
# runs do, and without it, for a 64 MB packet and a 20 KB one (medians of alternated runs; the
# small one 20 times as many, its times being short).
# No target: the line shows what the sync costs on this disk, the price of an output that
# outlasts a power cut.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

echo "replacing an output, synced against a plain rename (medians of $runs and $((runs * 20)) on $(df --output=fstype "$tmp" | tail -1))"
for size in 67108864:"64 MB":$runs 20480:"20 KB":$((runs * 20)); do
  IFS=: read -r bytes what times <<<"$size"
  read -r synced plain < <("$build/bench/replace_speed" "$tmp" "$bytes" "$times")
  extra=$(awk -v a="$synced" -v b="$plain" 'BEGIN { printf "%.4f", a - b }')
  echo "  $what packet: ${synced}s synced, ${plain}s not: the sync adds ${extra}s" \
    "($(ratio "$synced" "$plain")x)"
done
