#!/usr/bin/env bash
# BRDPOST on the bundled reply packet: converts MYBOARD.REP, with the conference list of
# MYBOARD.QWK, into the board's reply file MYBOARD.PCB; with dumps, the replies block by
# block and the reply file too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
mkdir -p "$tmp/rep"
cp "$samples/MYBOARD.QWK" "$tmp/c/MAIL/"
cp "$samples/MYBOARD.REP" "$tmp/c/REPLY/"
(cd "$tmp/rep" && unpack "$samples/MYBOARD.REP")

if dumping; then
  showBlocks "BRDPOST: the replies (MYBOARD.MSG inside C:\\REPLY\\MYBOARD.REP)" "$tmp/rep/MYBOARD.MSG"
fi
echo "(BRDPOST prints the conference names of CONTROL.DAT of C:\\MAIL\\MYBOARD.QWK as it reads them)"
runShown BRDPOST /E MYBOARD
summarize "BRDPOST /E MYBOARD" 'C:\REPLY\MYBOARD.REP' 'C:\REPLY\MYBOARD.PCB' replies
echo "=== C:\\REPLY now holds:"
ls "$tmp/c/REPLY"
echo
if dumping; then
  echo "=== C:\\REPLY\\MYBOARD.PCB (each line ends in CR LF; a body line that would read as the"
  echo "    board's end mark ***EOM*** is written with a leading space)"
  tr -d '\r' <"$tmp/c/REPLY/MYBOARD.PCB"
fi
