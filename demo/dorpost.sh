#!/usr/bin/env bash
# DORPOST on the bundled reply file: builds the mail packet from the bundled capture with
# DORPACK, zips the replies into MYDOOR.REP, and shows the door's reply script MYDOOR.ZPM.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
mkdir -p "$tmp/door" "$tmp/rep"
cp "$samples/MYDOOR.TXT" "$tmp/door/"
(cd "$tmp/door" && zip -q -j "$tmp/c/MAIL/MYDOOR.ZIP" MYDOOR.TXT)
(cd "$tmp/start" && DORPACK MYDOOR > /dev/null)
cp "$samples/MYDOOR.MSG" "$tmp/rep/"
(cd "$tmp/rep" && zip -q -j "$tmp/c/REPLY/MYDOOR.REP" MYDOOR.MSG)

echo "=== DORPOST: the replies (MYDOOR.MSG inside C:\\REPLY\\MYDOOR.REP), one 128-byte block a row"
echo "    (| marks a body line end, . a NUL byte, < > a CR and a LF byte)"
LC_ALL=C tr '\343\000\r\n' '|.<>' < "$samples/MYDOOR.MSG" | LC_ALL=C fold -b -w 128 | cat -v
echo
echo
echo "=== DORPOST -e MYDOOR (conferences from CONTROL.DAT of C:\\MAIL\\MYDOOR.QWK)"
status=0
(cd "$tmp/start" && DORPOST -e MYDOOR) || status=$?
echo "(exit status $status)"
echo
echo "=== C:\\REPLY\\MYDOOR.ZPM (cat -v: ^M is the CR of each line end, ^U the editor's"
echo "    command key, so ^US saves a reply; a Ctrl-U inside a reply is typed as a plain '^')"
cat -v "$tmp/c/REPLY/MYDOOR.ZPM"
