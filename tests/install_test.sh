#!/usr/bin/env bash
# `make install` and `make uninstall` for a prefix, as a user without root runs them: every
# installed path in the install manifest and nothing else there, no link left dangling, no
# file that only the Debian package carries, and an uninstall that takes away all of it and
# nothing of the user's own (refusing a prefix the last install did not go to).
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
prefix="$tmp/my prefix"
mkdir -p "$prefix/bin"
echo mine >"$prefix/bin/mytool"
make -s -C "$source" BUILD="$build" PREFIX="$prefix" install >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log"
  fail "make install failed"
}
manifest=$build/install_manifest.txt
(cd "$prefix" && find . ! -type d ! -path ./bin/mytool | sed "s,^\.,$prefix," | sort) >"$tmp/found"
sort "$manifest" >"$tmp/listed"
diff "$tmp/listed" "$tmp/found" || fail "the install manifest (-) and the prefix (+) differ"
grep -qx "$prefix/bin/BRDPACK" "$tmp/listed" || fail "the manifest lists no bin/BRDPACK"
while IFS= read -r path; do
  [ -e "$path" ] || fail "$path is a dangling link"
done <"$tmp/listed"
for debian_only in share/doc/kestrel-kit/copyright share/doc/kestrel-kit/changelog.Debian.gz \
  share/lintian; do
  [ ! -e "$prefix/$debian_only" ] || fail "the prefix holds the package's own $debian_only"
done
"$prefix/bin/BRDPACK" --version >/dev/null || fail "the installed BRDPACK does not run"

# An uninstall for another prefix, here a parent of the one installed, removes nothing.
status=0
out=$(make -s -C "$source" BUILD="$build" PREFIX="$tmp" uninstall 2>&1) || status=$?
[ "$status" != 0 ] || fail "an uninstall for another prefix succeeded: $out"
[[ $out == *"went to $prefix, not $tmp"* ]] || fail "the refusal reads: $out"
[ -x "$prefix/bin/brdpack" ] || fail "an uninstall for another prefix removed files"

out=$(make -s -C "$source" BUILD="$build" PREFIX="$prefix" uninstall 2>&1) ||
  fail "make uninstall failed: $out"
[ "$out" = "removed $(wc -l <"$tmp/listed") files of the kit from $prefix" ] ||
  fail "make uninstall says: $out"
left=$(cd "$prefix" && find . ! -type d ! -path ./bin/mytool)
[ -z "$left" ] || fail "left after uninstall: $left"
[ "$(cat "$prefix/bin/mytool")" = mine ] || fail "the user's own file is gone"
for dir in lib/kestrel-kit share/doc/kestrel-kit; do
  [ ! -e "$prefix/$dir" ] || fail "$dir is left"
done
# A ~ that the shell left unexpanded (zsh, sh) is the home, not a directory named ~.
mkdir "$tmp/home"
HOME=$tmp/home make -s -C "$source" BUILD="$build" PREFIX='~/.local' install >/dev/null 2>&1 ||
  fail "make install PREFIX='~/.local' failed"
[ -x "$tmp/home/.local/bin/brdpack" ] || fail "PREFIX='~/.local' did not install into the home"
[ ! -e "$source/~" ] || fail "PREFIX='~/.local' made a directory named ~"
HOME=$tmp/home make -s -C "$source" BUILD="$build" PREFIX='~/.local' uninstall >/dev/null ||
  fail "make uninstall PREFIX='~/.local' failed"
[ ! -e "$tmp/home/.local/bin/brdpack" ] || fail "PREFIX='~/.local' was not uninstalled"
echo "make install lists every path in its manifest; make uninstall removes them all"
