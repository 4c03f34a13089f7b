#!/usr/bin/env bash
# `make demo` as a newcomer reads it: every run ends with status 0, nothing on standard
# error, no byte dumps unless asked for with --dumps, and a closing summary with one line for
# each run; the same on a machine without Info-ZIP zip and unzip.
#   demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
# A machine without Info-ZIP: a PATH of every tool of this one but zip and unzip's family.
mkdir "$tmp/no-info-zip"
for tool in /usr/bin/* /bin/*; do
  case ${tool##*/} in zip* | unzip* | funzip) continue ;; esac
  [ -e "$tmp/no-info-zip/${tool##*/}" ] || ln -s "$tool" "$tmp/no-info-zip/${tool##*/}"
done
for mode in plain --dumps no-info-zip; do
  flag=${mode#plain} path=$PATH
  [ "$mode" != no-info-zip ] || flag='' path=$tmp/no-info-zip
  # shellcheck disable=SC2086 # no flag at all for the plain demo
  PATH=$path bash "$source/demo/run.sh" "$build" $flag >"$tmp/out" 2>"$tmp/err" || {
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
  if [ "$mode" != --dumps ]; then
    ! grep -qE '\.NDX \(|one 128-byte block a row|^ *[0-9a-f]{2}( [0-9a-f]{2}){4}$' "$tmp/out" ||
      fail "the plain demo shows byte dumps"
    grep -q 'DUMPS=1' <<<"$summary" || fail "the plain demo does not say how to see the dumps"
  else
    grep -q '^=== 000.NDX (' "$tmp/out" || fail "--dumps shows no index records"
    grep -q -- '--- message 1, header at offset 128' "$tmp/out" || fail "--dumps shows no letters"
  fi
done
echo "the demo runs clean, without Info-ZIP too, keeps its dumps behind --dumps and ends with a summary of its runs"
