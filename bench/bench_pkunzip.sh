#!/usr/bin/env bash
# PKUNZIP on a door archive of 30,000 small members against Info-ZIP unzip -qq of the same
# archive, each into an empty directory (the two alternate, medians of several runs).
# Target: within 2x of unzip.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$tmp/members"
(cd "$tmp/members" &&
  awk 'BEGIN { for (i = 1; i <= 30000; i++) { f = sprintf("M%05d.TXT", i)
    print "member " i " of the archive" > f; close(f) } }')
(cd "$tmp/members" && zip -q -r "$tmp/MANY.ZIP" .)
cat "$tmp/MANY.ZIP" >/dev/null  # into the page cache

fresh() { rm -rf "$tmp/out" && mkdir "$tmp/out"; }
pkunzip() { (cd "$tmp/out" && PATH="$build/bin:$PATH" PKUNZIP -o "$tmp/MANY.ZIP"); }
unzipped() { (cd "$tmp/out" && unzip -qq "$tmp/MANY.ZIP"); }
unpackedAll() { [ "$(ls "$tmp/out" | wc -l)" -eq 30000 ] || { echo "PKUNZIP left no 30,000 files"; exit 1; }; }
alternate pkunzip unzipped fresh unpackedAll
pk_t=$first_t
uz_t=$second_t

echo "PKUNZIP (door archive of 30,000 members, median of $runs)"
reportRatio PKUNZIP "$pk_t" "unzip -qq" "$uz_t" 2
