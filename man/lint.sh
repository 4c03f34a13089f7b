#!/usr/bin/env bash
# Lints manual pages: mandoc's checker at its warning level (style remarks pass), groff's
# own warnings while formatting, and the NAME line that whatis and apropos read.
set -uo pipefail
for tool in mandoc groff lexgrog; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: 'make deps' installs it"; exit 1; }
done
failed=0
for page in "$@"; do
  mandoc -Tlint -W warning "$page" || failed=1
  warnings=$(LC_ALL=C groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; failed=1; }
  lexgrog "$page" >/dev/null || { echo "$page: no NAME line that whatis can read"; failed=1; }
done
[ "$failed" = 0 ] && echo "$# pages lint clean"
exit "$failed"
