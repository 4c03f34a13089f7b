#!/usr/bin/env bash
# .ci/deps for a user without root and without sudo, on a machine that lacks everything: one
# line naming what each target needs (nothing of clang for check, lintian only for package),
# status 1, and no attempt to install.
#   deps_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
# A PATH holding only an `id` that answers as an ordinary user.
mkdir "$tmp/bin"
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
chmod 755 "$tmp/bin/id"
bash=$(command -v bash)
for case in "check|" "sanitize|clang libclang-rt-dev" "fuzz|clang libclang-rt-dev" \
  "package|lintian"; do
  target=${case%%|*} extra=${case#*|}
  status=0
  out=$(PATH=$tmp/bin "$bash" "$source/.ci/deps" "$target" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$target: status $status: $out"
  [ "$(wc -l <<<"$out")" = 1 ] || fail "$target: more than one line: $out"
  [[ $out == *"apt-get install cmake g++ zip unzip"* ]] || fail "$target: $out"
  for pkg in clang libclang-rt-dev lintian; do
    if [[ " $extra " == *" $pkg "* ]]; then
      [[ " $out " == *" $pkg "* ]] || fail "$target does not name $pkg: $out"
    else
      [[ " $out " != *" $pkg "* ]] || fail "$target names $pkg: $out"
    fi
  done
done
echo ".ci/deps names what each target lacks in one line without root or sudo"
