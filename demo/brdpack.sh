#!/usr/bin/env bash
# BRDPACK on the bundled board capture: converts it into MYBOARD.QWK and shows what the
# packet holds; with dumps, the capture, the letters with their header fields and the index
# records too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cp "$samples/MYBOARD.CAP" "$tmp/c/MAIL/"

if dumping; then
  echo "=== BRDPACK: the board's capture C:\\MAIL\\MYBOARD.CAP"
  LC_ALL=C tr -d '\r\032' <"$samples/MYBOARD.CAP"
  echo
fi
packAndShow BRDPACK MYBOARD 'C:\MAIL\MYBOARD.CAP'
echo
if dumping; then
  # The letters with their header fields, as qwkheaders shows a MESSAGES.DAT.
  qwkheaders <"$tmp/qwk/MESSAGES.DAT"
  echo
  showIndexFiles
fi
