#!/usr/bin/env bash
# Fails when a shipped program holds a symbol of the test code: the doubles and helpers of
# testing/ (their namespaces and names), as a link that pulled them in would show.
set -euo pipefail
pattern='kit_testing::|zip_bombs::|qwk_reader::|fuzzing::|MemoryFileSystem|MemoryBytes|WriteFaults|TextPieces'
status=0
for program in "$@"; do
  found=$(nm -C "$program" | grep -E "$pattern" || true)
  if [ -n "$found" ]; then
    echo "$program holds test code:"
    echo "$found" | head -20
    status=1
  fi
done
exit $status
