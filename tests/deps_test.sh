#!/usr/bin/env bash
# .ci/deps for a user without root and without sudo, on a machine that lacks everything: one
# line naming what each target needs (a compiler, CMake and zlib for the programs, no Info-ZIP;
# the test packages, zip and unzip among them, only for the tests and the benches; nothing of
# clang for check, lintian only for package), status 1, and no attempt to install.
#   deps_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
# A PATH holding only an `id` that answers as an ordinary user.
mkdir "$tmp/bin"
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
chmod 755 "$tmp/bin/id"
bash=$(command -v bash)
tests="zip unzip libgtest-dev dpkg-dev mandoc groff-base man-db bash-completion"
clang="clang libclang-rt-dev"
for case in "build|" "check|$tests" "bench|zip unzip time" "sanitize|$tests $clang" \
  "fuzz|$tests $clang" "package|dpkg-dev lintian" \
  "windows|g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest"; do
  target=${case%%|*} extra=${case#*|}
  status=0
  out=$(PATH=$tmp/bin "$bash" "$source/.ci/deps" "$target" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$target: status $status: $out"
  [ "$(wc -l <<<"$out")" = 1 ] || fail "$target: more than one line: $out"
  [[ $out == *"apt-get install cmake g++"* ]] || fail "$target: $out"
  # (zlib and ISA-L are found by their headers: named or not as on this machine.)
  wanted=" cmake g++ zlib1g-dev libisal-dev $extra "
  for pkg in ${out#*apt-get install }; do
    [[ $wanted == *" $pkg "* ]] || fail "$target names $pkg: $out"
  done
  for pkg in $extra; do
    # (Those found by a file, not on PATH, are there or not as on this machine.)
    case $pkg in libgtest-dev | bash-completion | time | libz-mingw-w64-dev | wine64 | googletest)
      continue ;;
    esac
    [[ " $out " == *" $pkg "* ]] || fail "$target does not name $pkg: $out"
  done
done
# As root, the programs alone still need no more than those (what the tests need as
# root comes with check); the install itself fails here, with no apt-get on PATH.
mkdir "$tmp/root"
printf '#!/bin/sh\necho 0\n' >"$tmp/root/id"
chmod 755 "$tmp/root/id"
out=$(PATH=$tmp/root "$bash" "$source/.ci/deps" build 2>&1 || true)
first=$(head -1 <<<"$out")
first=${first% libisal-dev}
[ "${first% zlib1g-dev}" = "installing: cmake g++" ] || fail "build as root: $out"
echo ".ci/deps names what each target lacks in one line without root or sudo"
