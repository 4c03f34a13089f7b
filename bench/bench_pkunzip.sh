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
: >"$tmp/pk.all"
: >"$tmp/uz.all"
for _ in $(seq "$runs"); do
  fresh && seconds pkunzip >>"$tmp/pk.all"
  [ "$(ls "$tmp/out" | wc -l)" -eq 30000 ] || { echo "PKUNZIP left no 30,000 files"; exit 1; }
  fresh && seconds unzipped >>"$tmp/uz.all"
done
pk_t=$(median <"$tmp/pk.all")
uz_t=$(median <"$tmp/uz.all")

echo "PKUNZIP (door archive of 30,000 members, median of $runs)"
echo "  PKUNZIP ${pk_t}s, unzip -qq ${uz_t}s: $(ratio "$pk_t" "$uz_t")x (target 2x):" \
  "$(verdict "$(ratio "$pk_t" "$uz_t")" 2)"
