#!/usr/bin/env bash
# Writes the door samples as a door and Kestrel would hand them over: MYDOOR.ZIP, the door's
# packet holding MYDOOR.TXT, and MYDOOR.REP, the reply packet holding MYDOOR.MSG. The members
# get a fixed time and no extra fields, so the same sources give the same bytes.
#   bash demo/make_door_samples.sh
set -euo pipefail
samples=$(cd "$(dirname "$0")/samples" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$samples/MYDOOR.TXT" "$samples/MYDOOR.MSG" "$tmp/"
touch -d '2026-12-22 14:30:00' "$tmp/MYDOOR.TXT" "$tmp/MYDOOR.MSG"
rm -f "$samples/MYDOOR.ZIP" "$samples/MYDOOR.REP"
(cd "$tmp" && TZ=UTC zip -q -X "$samples/MYDOOR.ZIP" MYDOOR.TXT &&
  TZ=UTC zip -q -X "$samples/MYDOOR.REP" MYDOOR.MSG)
