#!/usr/bin/env bash
# DORPACK on the bundled door capture: zips it as the door would, converts it into MYDOOR.QWK
# and shows what the packet holds; with dumps, the capture, the blocks of MESSAGES.DAT and
# the index records too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
mkdir -p "$tmp/door"
cp "$samples/MYDOOR.TXT" "$tmp/door/"
(cd "$tmp/door" && zip -q -j "$tmp/c/MAIL/MYDOOR.ZIP" MYDOOR.TXT)

if dumping; then
  echo "=== DORPACK: the door's capture (MYDOOR.TXT inside C:\\MAIL\\MYDOOR.ZIP)"
  LC_ALL=C tr -d '\r' <"$samples/MYDOOR.TXT" | cat -v
  echo
fi
packAndShow DORPACK MYDOOR 'C:\MAIL\MYDOOR.ZIP'
echo
if dumping; then
  echo "=== MESSAGES.DAT, one 128-byte block a row (| marks a body line end, . a NUL byte, < > a CR and a LF byte)"
  LC_ALL=C tr '\343\000\r\n' '|.<>' <"$tmp/qwk/MESSAGES.DAT" | LC_ALL=C fold -b -w 128 | cat -v
  echo
  echo
  showIndexFiles
fi
