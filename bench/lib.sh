# Sourced by the benchmark parts with the build directory as $1: $build, $runs (BENCH_RUNS,
# default 5), a scratch directory $tmp removed on exit, and the timing helpers.
build=$(cd "${1:-build}" && pwd)
runs=${BENCH_RUNS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s%N; }
# Seconds taken by the command, its output discarded.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'; }

# Times the caller's `convert FILE` (which prints "seconds peak-kB") on $1 against cat of $1
# into a new file, medians of $runs, and takes its peak memory on $2 and $1: sets conv_t,
# cat_t, small_kb and big_kb. The two alternate, so that both meet the machine alike.
measureConversion() {
  local big=$1 small=$2
  catcopy() { cat "$big" >"$tmp/cat.out"; }
  : >"$tmp/conv.all"
  : >"$tmp/cat.all"
  for _ in $(seq "$runs"); do
    convert "$big" | cut -d' ' -f1 >>"$tmp/conv.all"
    rm -f "$tmp/cat.out"
    seconds catcopy >>"$tmp/cat.all"
  done
  conv_t=$(median <"$tmp/conv.all")
  cat_t=$(median <"$tmp/cat.all")
  small_kb=$(convert "$small" | cut -d' ' -f2)
  big_kb=$(convert "$big" | cut -d' ' -f2)
}

# Times the commands $1 and $2 in turn, $runs times each, so that both meet the machine alike:
# sets first_t and second_t to their medians. The untimed command $3 (if given) runs before
# each, to start it afresh, and $4 after each run of $1, to check what it did.
alternate() {
  local before=${3:-:} check=${4:-:}
  : >"$tmp/first.all"
  : >"$tmp/second.all"
  for _ in $(seq "$runs"); do
    "$before" && seconds "$1" >>"$tmp/first.all"
    "$check"
    "$before" && seconds "$2" >>"$tmp/second.all"
  done
  first_t=$(median <"$tmp/first.all")
  second_t=$(median <"$tmp/second.all")
}

# What the archivers alone do in a reply run: unpack the reply packet $1 and the CONTROL.DAT
# of the mail packet $2.
unpackRepliesAlone() {
  rm -rf "$tmp/alone" && mkdir "$tmp/alone"
  (cd "$tmp/alone" && unzip -q -o "$1" && unzip -q -o "$2" CONTROL.DAT)
}

# A report line of one time against another's and a target for their ratio: the names and
# times of the two ($1 $2, $3 $4), the target ($5) and a note to it ($6, as "alternated").
reportRatio() {
  local r
  r=$(ratio "$2" "$4")
  echo "  $1 ${2}s, $3 ${4}s: ${r}x (target ${5}x${6:+, $6}): $(verdict "$r" "$5")"
}

# The report's conversion line and memory line, from what measureConversion set; the memory
# line names the input as its $1 ("capture", "of replies"). A verdict tells whether a target
# is met; a missed one never fails the benchmark.
reportConversion() {
  echo "  conversion ${conv_t}s, cat ${cat_t}s: $(ratio "$conv_t" "$cat_t")x of cat" \
    "(target 1.25x, alternated): $(verdict "$(ratio "$conv_t" "$cat_t")" 1.25)"
}
reportMemory() {
  local diff=$((big_kb > small_kb ? big_kb - small_kb : small_kb - big_kb))
  echo "  peak memory of the conversion: ${small_kb} kB (1 MB $1), ${big_kb} kB (64 MB):" \
    "$(verdict "$diff" 1024) (same within 1 MB), $(verdict "$big_kb" 8191) (under 8 MB)"
}
