# Sourced by each demo part with the build directory as $1: a scratch directory $tmp
# (removed on exit) with drive C: in $tmp/c holding C:\MAIL and C:\REPLY, a starting
# directory $tmp/start, and a KESTRL.CFG in $tmp/kest for JOHN DOE that removes WORK.
# DEMO_DUMPS=1 (run.sh --dumps) shows every file byte by byte; DEMO_SUMMARY names the file
# that gathers one line for each run, which run.sh prints at the end.
build=$(cd "${1:-build}" && pwd)
samples=$(cd "$(dirname "${BASH_SOURCE[0]}")/samples" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH="$build/bin:$PATH" DOSDRIVE_C="$tmp/c" KESTDIR="$tmp/kest" TERM=dumb
mkdir -p "$tmp/c/MAIL" "$tmp/c/REPLY" "$tmp/kest" "$tmp/start"
kestcfg "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir 'C:\MAIL' --reply-dir 'C:\REPLY' \
  --remove-work 1

# Unpacks the archive $1 into the current directory with the kit's own PKUNZIP (build/bin), so
# that the demo needs no Info-ZIP either.
unpack() { PKUNZIP -o "$1" >/dev/null; }

# True when the byte views are asked for.
dumping() { [ "${DEMO_DUMPS:-0}" = 1 ]; }

# Adds a line to the closing summary: the command, what it read and wrote, the count its
# last line gave, and its status.
summarize() {
  local command=$1 from=$2 to=$3 what=$4
  [ -n "${DEMO_SUMMARY:-}" ] || return 0
  printf '  %s: %s -> %s, %s %s, status %s\n' "$command" "$from" "$to" "${count:-no}" "$what" \
    "$status" >>"$DEMO_SUMMARY"
}

# Runs program $1 with the arguments after it in the starting directory and shows what it
# printed; sets $status and $count (the number of its last "processed" line).
runShown() {
  local out
  echo "=== $*"
  status=0
  out=$(cd "$tmp/start" && "$@") || status=$?
  printf '%s\n(exit status %s)\n\n' "$out" "$status"
  count=$(sed -n 's/^Number of .* processed: *\([0-9]*\).*/\1/p' <<<"$out" | tail -1)
}

# Runs packet builder $1 on base name $2 in the starting directory, then shows the packet
# directory and the members of C:\MAIL\<name>.QWK (unpacked into $tmp/qwk), with its
# CONTROL.DAT when dumping; $3 is the input for the summary.
packAndShow() {
  local program=$1 name=$2 from=$3
  runShown "$program" "$name"
  summarize "$program $name" "$from" "C:\\MAIL\\$name.QWK" messages
  echo "=== C:\\MAIL now holds:"
  ls "$tmp/c/MAIL"
  mkdir -p "$tmp/qwk"
  (cd "$tmp/qwk" && unpack "$tmp/c/MAIL/$name.QWK")
  echo
  echo "=== $name.QWK holds:"
  (cd "$tmp/qwk" && stat -c '  %-13n %5s bytes' -- *)
  if dumping; then
    echo
    echo "=== CONTROL.DAT"
    tr -d '\r' <"$tmp/qwk/CONTROL.DAT"
  fi
}

# Shows file $2 under the heading $1, one 128-byte block a row.
showBlocks() {
  echo "=== $1, one 128-byte block a row"
  echo "    (| marks a body line end, . a NUL byte, < > a CR and a LF byte)"
  LC_ALL=C tr '\343\000\r\n' '|.<>' <"$2" | LC_ALL=C fold -b -w 128 | cat -v
  echo
  echo
}

# Shows each index file of the unpacked packet as its 5-byte records.
showIndexFiles() {
  local ndx
  for ndx in "$tmp"/qwk/*.NDX; do
    echo "=== $(basename "$ndx") ($(stat -c %s "$ndx") bytes: 4-byte offset, conference position)"
    od -A n -t x1 -v -w5 "$ndx"
  done
}
