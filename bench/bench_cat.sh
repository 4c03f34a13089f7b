#!/usr/bin/env bash
# Each conversion as a whole process against cat of the same bytes into a new file: the 64 MB
# inputs of BRDPACK, DORPACK, BRDPOST and DORPOST, and BRDPACK on a 64 MB capture of short lines;
# then the same on one core (taskset -c 0). The conversion runs in bench/timer over the disk,
# without the archivers, and is timed from outside, start and exit included. Medians of
# several runs, the two alternated.
# Targets: within 1.25x of cat (1.5x on short lines) with 3 or more cores; 1.8x on one core.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

"$build/bench/gen_capture" "$tmp/BIG.CAP" 64M 20
"$build/bench/gen_capture" "$tmp/SHORT.CAP" 64M 20 1990 short
"$build/bench/gen_door" capture 64 "$tmp/BIG.TXT"
"$build/bench/gen_reply" 64 "$tmp/BIG.MSG" "$tmp/BIG.DAT"
cat "$tmp"/BIG.* "$tmp/SHORT.CAP" >/dev/null  # into the page cache

pin=()  # the command every timed run goes under: none, or taskset for one core
# The conversion named in $what on $input, and cat of $input; what either wrote is removed
# before each run, untimed.
timed() {
  case $what in
    brdpack | dorpack) "${pin[@]}" "$build/bench/timer" "$what" "$input" "$tmp/conv" ;;
    brdpost | dorpost) "${pin[@]}" "$build/bench/timer" "$what" "$input" "$tmp/BIG.DAT" "$tmp/OUT" ;;
  esac
}
catcopy() { "${pin[@]}" cat "$input" >"$tmp/cat.out"; }
fresh() { rm -rf "$tmp/conv" "$tmp/OUT" "$tmp/cat.out" && mkdir "$tmp/conv"; }

# One line: $1 the label, $2 the program, $3 the input, $4 the target.
compare() {
  what=$2 input=$3
  alternate timed catcopy fresh
  reportRatio "$1" "$first_t" cat "$second_t" "$4" alternated
}

cores=$(nproc)
echo "Conversions against cat, whole processes ($cores cores, median of $runs)"
if [ "$cores" -ge 3 ]; then
  compare "BRDPACK 64 MB" brdpack "$tmp/BIG.CAP" 1.25
  compare "DORPACK 64 MB" dorpack "$tmp/BIG.TXT" 1.25
  compare "BRDPOST 64 MB" brdpost "$tmp/BIG.MSG" 1.25
  compare "DORPOST 64 MB" dorpost "$tmp/BIG.MSG" 1.25
  compare "BRDPACK 64 MB of short lines" brdpack "$tmp/SHORT.CAP" 1.5
else
  echo "  fewer than 3 cores: the 1.25x and 1.5x lines need 3 or more"
fi
if command -v taskset >/dev/null; then
  pin=(taskset -c 0)
  echo "The same on one core (taskset -c 0)"
  compare "BRDPACK 64 MB" brdpack "$tmp/BIG.CAP" 1.8
  compare "DORPACK 64 MB" dorpack "$tmp/BIG.TXT" 1.8
  compare "BRDPOST 64 MB" brdpost "$tmp/BIG.MSG" 1.8
  compare "DORPOST 64 MB" dorpost "$tmp/BIG.MSG" 1.8
  compare "BRDPACK 64 MB of short lines" brdpack "$tmp/SHORT.CAP" 1.8
fi
