#!/usr/bin/env bash
# DORPACK on the bundled door packet (MYDOOR.ZIP holding the capture MYDOOR.TXT, as the door
# hands it over): converts it into MYDOOR.QWK and shows what the packet holds; with dumps, the
# capture, the blocks of MESSAGES.DAT and the index records too.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cp "$samples/MYDOOR.ZIP" "$tmp/c/MAIL/"

if dumping; then
  echo "=== DORPACK: the door's capture (MYDOOR.TXT inside C:\\MAIL\\MYDOOR.ZIP)"
  LC_ALL=C tr -d '\r' <"$samples/MYDOOR.TXT" | cat -v
  echo
fi
packAndShow DORPACK MYDOOR 'C:\MAIL\MYDOOR.ZIP'
echo
if dumping; then
  showBlocks MESSAGES.DAT "$tmp/qwk/MESSAGES.DAT"
  showIndexFiles
fi
