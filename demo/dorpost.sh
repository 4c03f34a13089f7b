#!/usr/bin/env bash
# DORPOST on the bundled reply packet MYDOOR.REP: builds the mail packet from the bundled door
# packet with DORPACK, and converts the replies into the door's reply script
# MYDOOR.ZPM; with dumps, the replies block by block and the script too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cp "$samples/MYDOOR.ZIP" "$tmp/c/MAIL/"
(cd "$tmp/start" && DORPACK MYDOOR >/dev/null)
cp "$samples/MYDOOR.REP" "$tmp/c/REPLY/"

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
