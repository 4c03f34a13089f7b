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

# The header fields of each message, read through the packet's own header record.
qwkheaders < "$tmp/qwk/MESSAGES.DAT"
echo
showIndexFiles
