#!/usr/bin/env bash
# `make demo` as a newcomer reads it: every run ends with status 0, nothing on standard
# error, no byte dumps unless asked for with --dumps, and a closing summary with one line for
# each run.
#   demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
for mode in plain --dumps; do
  flag=${mode#plain}
  # shellcheck disable=SC2086 # no flag at all for the plain demo
  bash "$source/demo/run.sh" "$build" $flag >"$tmp/out" 2>"$tmp/err" || {
    cat "$tmp/out" "$tmp/err"
    fail "$mode: the demo failed"
  }
  [ ! -s "$tmp/err" ] || fail "$mode: the demo wrote to standard error: $(cat "$tmp/err")"
  ! grep -q '(exit status [1-9]' "$tmp/out" || fail "$mode: a run failed: $(cat "$tmp/out")"
  summary=$(sed -n '/^=== Summary/,$p' "$tmp/out")
  [ "$(grep -c ', status 0$' <<<"$summary")" = 6 ] || fail "$mode: the summary reads: $summary"
  for run in "BRDPACK MYBOARD:" "BRDPOST /E MYBOARD:" "DORPACK MYDOOR:" "DORPOST -e MYDOOR:"; do
    grep -q "^  $run .* [1-9][0-9]* [a-z]*, status 0$" <<<"$summary" ||
      fail "$mode: the summary has no line for $run: $summary"
  done
  if [ "$mode" = plain ]; then
    ! grep -qE '\.NDX \(|one 128-byte block a row|^ *[0-9a-f]{2}( [0-9a-f]{2}){4}$' "$tmp/out" ||
      fail "the plain demo shows byte dumps"
    grep -q 'DUMPS=1' <<<"$summary" || fail "the plain demo does not say how to see the dumps"
  else
    grep -q '^=== 000.NDX (' "$tmp/out" || fail "--dumps shows no index records"
    grep -q -- '--- message 1, header at offset 128' "$tmp/out" || fail "--dumps shows no letters"
  fi
done
echo "the demo runs clean, keeps its dumps behind --dumps and ends with a summary of its runs"
