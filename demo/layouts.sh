#!/usr/bin/env bash
# The two packet layouts side by side: BRDPACK and DORPACK on the bundled samples, once in
# Kestrel's layout (the default) and once in the standard layout that other QWK readers read
# (--layout=standard, or QWK_LAYOUT=standard in the environment); with dumps, the bytes in
# which they differ.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cp "$samples/MYBOARD.CAP" "$tmp/c/MAIL/"
cp "$samples/MYDOOR.ZIP" "$tmp/c/MAIL/"

# Packs $2 with $1 in layout $3 into $tmp/<layout>-<name>; sets $status and $count.
pack() {
  local program=$1 name=$2 layout=$3 out
  status=0
  out=$(cd "$tmp/start" && "$program" --layout="$layout" "$name") || status=$?
  count=$(sed -n 's/^Number of .* processed: *\([0-9]*\).*/\1/p' <<<"$out" | tail -1)
  mkdir -p "$tmp/$layout-$name"
  (cd "$tmp/$layout-$name" && unpack "$tmp/c/MAIL/$name.QWK")
}

# Each message's header bytes 116-124 (block count, active mark, conference bytes), in hex.
headers() {
  local dat=$1 at=128 size blocks
  size=$(stat -c %s "$dat")
  while [ "$at" -lt "$size" ]; do
    blocks=$(dd if="$dat" bs=1 skip=$((at + 116)) count=6 2>/dev/null | tr -d ' ')
    printf '  header at block %-3d  ' $((at / 128))
    od -A n -t x1 -j $((at + 116)) -N 9 "$dat"
    at=$((at + blocks * 128))
  done
}

# The index records of a file: the first four bytes read as the layout has them.
records() {
  local layout=$1 file=$2
  od -A n -t u1 -v -w5 "$file" | awk -v layout="$layout" '{
    if (layout == "kestrel") {
      printf "  offset %d, conference byte %d\n", $1 + 256 * $2 + 65536 * $3 + 16777216 * $4, $5
    } else {
      value = $4 == 0 ? 0 : (8388608 + ($3 % 128) * 65536 + $2 * 256 + $1) * 2 ^ ($4 - 152)
      printf "  record %d (MBF %02x %02x %02x %02x), conference byte %d\n", value, $1, $2, $3, $4, $5
    }
  }'
}

for pair in "BRDPACK MYBOARD" "DORPACK MYDOOR"; do
  set -- $pair
  pack "$1" "$2" kestrel
  pack "$1" "$2" standard
  summarize "$1 --layout=standard $2" "the same input" "C:\\MAIL\\$2.QWK" messages
  dumping || continue
  for layout in kestrel standard; do
    dir="$tmp/$layout-$2"
    echo "=== $1 --layout=$layout $2"
    echo "CONTROL.DAT from its count line (line 11) on:"
    tr -d '\r' < "$dir/CONTROL.DAT" | tail -n +11 | sed 's/^/  /'
    echo "MESSAGES.DAT headers, bytes 116-124:"
    headers "$dir/MESSAGES.DAT"
    for ndx in "$dir"/*.NDX; do
      echo "$(basename "$ndx"):"
      records "$layout" "$ndx"
    done
    echo
  done
done
echo "=== --layout=standard: the packets in the layout that other QWK readers read (four points"
echo "    differ, docs/layouts.md); QWK_LAYOUT=standard makes it every packer's default, and"
echo "    --layout wins over the variable."
echo
