#!/usr/bin/env bash
# DORPOST on the bundled reply file: builds the mail packet from the bundled capture with
# DORPACK, zips the replies into MYDOOR.REP, and converts them into the door's reply script
# MYDOOR.ZPM; with dumps, the replies block by block and the script too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
mkdir -p "$tmp/door" "$tmp/rep"
cp "$samples/MYDOOR.TXT" "$tmp/door/"
(cd "$tmp/door" && zip -q -j "$tmp/c/MAIL/MYDOOR.ZIP" MYDOOR.TXT)
(cd "$tmp/start" && DORPACK MYDOOR >/dev/null)
cp "$samples/MYDOOR.MSG" "$tmp/rep/"
(cd "$tmp/rep" && zip -q -j "$tmp/c/REPLY/MYDOOR.REP" MYDOOR.MSG)

if dumping; then
  showBlocks "DORPOST: the replies (MYDOOR.MSG inside C:\\REPLY\\MYDOOR.REP)" "$samples/MYDOOR.MSG"
fi
echo "(DORPOST prints the conference names of CONTROL.DAT of C:\\MAIL\\MYDOOR.QWK as it reads them)"
runShown DORPOST -e MYDOOR
summarize "DORPOST -e MYDOOR" 'C:\REPLY\MYDOOR.REP' 'C:\REPLY\MYDOOR.ZPM' replies
echo "=== C:\\REPLY now holds:"
ls "$tmp/c/REPLY"
echo
if dumping; then
  echo "=== C:\\REPLY\\MYDOOR.ZPM (cat -v: ^M is the CR of each line end, ^U the editor's"
  echo "    command key, so ^US saves a reply; a Ctrl-U inside a reply is typed as a plain '^')"
  cat -v "$tmp/c/REPLY/MYDOOR.ZPM"
fi
