#!/usr/bin/env bash
# The zip module alone: a 64 MB capture zipped as one member on 1, 2 and 4 threads against
# Info-ZIP zip -6 of the same file (medians of alternated runs), and the sizes of the archives.
# Then the module's extraction of that archive against unzip of it, and 2,000 small files
# (100 bytes to 8 KB of text) zipped by the module on one thread against zip -6 -j of them.
# Targets: on one thread at most 1.0x of zip -6; at most 0.6x on 2 and 0.3x on 4 threads
# where the machine has the cores; the archive within 0.5 % of zip -6's; the extraction at
# most 0.5x of unzip; the small files at most 1.0x of zip -6.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_capture" "$tmp/MESSAGES.DAT" 64M 20
cat "$tmp/MESSAGES.DAT" >/dev/null  # into the page cache
infozip() { rm -f "$tmp/info.zip" && (cd "$tmp" && zip -q -6 info.zip MESSAGES.DAT); }
cores=$(nproc)
echo "zip module (64 MB capture, one member, median of $runs; $cores cores)"
for threads in 1 2 4; do
  module() { rm -f "$tmp/kit.zip" && "$build/bench/zip_speed" "$tmp/kit.zip" "$threads" "$tmp/MESSAGES.DAT"; }
  alternate module infozip
  target=1.0
  [ "$threads" = 2 ] && target=0.6
  [ "$threads" = 4 ] && target=0.3
  if [ "$cores" -lt "$threads" ]; then
    echo "  $threads threads: ${first_t}s against zip -6 ${second_t}s: $(ratio "$first_t" "$second_t")x (fewer cores than threads: no target)"
  else
    reportRatio "$threads thread(s)" "$first_t" "zip -6" "$second_t" "$target" alternated
  fi
done
kit=$(stat -c %s "$tmp/kit.zip")
info=$(stat -c %s "$tmp/info.zip")
over=$(awk -v a="$kit" -v b="$info" 'BEGIN { printf "%.2f", (a - b) * 100 / b }')
echo "  archive $kit bytes, zip -6 $info bytes: ${over} % (target at most 0.5 %):" \
  "$(verdict "$over" 0.5)"

rm -rf "$tmp/out" && mkdir "$tmp/out"
extract() { "$build/bench/unzip_speed" "$tmp/kit.zip" "$tmp/out"; }
unzipped() { unzip -q -o "$tmp/kit.zip" -d "$tmp/out"; }
alternate extract unzipped
cmp -s "$tmp/out/MESSAGES.DAT" "$tmp/MESSAGES.DAT" || { echo "extraction differs"; exit 1; }
reportRatio "extraction" "$first_t" "unzip" "$second_t" 0.5 alternated

mkdir "$tmp/small"
(cd "$tmp/small" && awk 'BEGIN { srand(7); for (i = 1; i <= 2000; i++) {
  f = sprintf("F%05d.TXT", i); n = int(100 + rand() * 8000)
  for (s = ""; length(s) < n;) s = s "line " int(rand() * 100000) " of a small file\r\n"
  printf "%s", s > f; close(f) } }')
smallModule() { rm -f "$tmp/small-kit.zip" && "$build/bench/zip_speed" "$tmp/small-kit.zip" 1 "$tmp"/small/*; }
smallZip() { rm -f "$tmp/small-info.zip" && zip -q -6 -j "$tmp/small-info.zip" "$tmp"/small/*; }
alternate smallModule smallZip
reportRatio "2,000 small files" "$first_t" "zip -6" "$second_t" 1.0 alternated
echo "  archives: $(stat -c %s "$tmp/small-kit.zip") bytes, zip -6 $(stat -c %s "$tmp/small-info.zip") bytes"
