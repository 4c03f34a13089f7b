#!/usr/bin/env bash
# BRDPACK on the bundled board capture: converts it into MYBOARD.QWK and shows what the
# packet holds, with the header fields of each message.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cp "$samples/MYBOARD.CAP" "$tmp/c/MAIL/"

echo "=== BRDPACK: the board's capture C:\\MAIL\\MYBOARD.CAP"
LC_ALL=C tr -d '\r\032' < "$samples/MYBOARD.CAP"
echo
packAndShow BRDPACK MYBOARD
echo

# Bytes `count` at `offset` of a file, NUL bytes shown as '.'.
field() { LC_ALL=C dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | LC_ALL=C tr '\000' '.'; }
dat="$tmp/qwk/MESSAGES.DAT"
echo "=== MESSAGES.DAT block 0: $(field "$dat" 0 128 | tr -s '.')"
size=$(stat -c %s "$dat")
offset=128
while [ "$offset" -lt "$size" ]; do
  blocks=$(field "$dat" $((offset + 116)) 6)
  conf=$(od -A n -t u1 -j $((offset + 123)) -N 1 "$dat" | tr -d ' ')
  echo "--- header at offset $offset"
  echo "  status '$(field "$dat" "$offset" 1)'  number '$(field "$dat" $((offset + 1)) 7)'" \
    " date '$(field "$dat" $((offset + 8)) 8)'  time '$(field "$dat" $((offset + 16)) 5)'"
  echo "  to      '$(field "$dat" $((offset + 21)) 25)'"
  echo "  from    '$(field "$dat" $((offset + 46)) 25)'"
  echo "  subject '$(field "$dat" $((offset + 71)) 25)'"
  echo "  reference '$(field "$dat" $((offset + 108)) 7)'  blocks '$blocks'  conference byte $conf"
  echo "  body: $(field "$dat" $((offset + 128)) $(((blocks - 1) * 128)) | LC_ALL=C tr '\343' '|' |
    sed 's/ *$//')"
  offset=$((offset + blocks * 128))
done
echo
showIndexFiles
