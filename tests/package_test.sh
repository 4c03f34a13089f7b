#!/usr/bin/env bash
# The kit as users get it: builds the Debian package from the build, unpacks it into a scratch
# root (dpkg-deb -x), checks what it holds, and converts the demo samples with the programs
# from there, from a `cmake --install --prefix` tree and from the build tree, each with a PATH
# that holds no stand-in. All three must give the same outputs; a PKZIP the user has on PATH
# must still come first.
#   package_test.sh BUILD_DIR SOURCE_DIR [HARDENED]
# HARDENED (ON, the default) checks the hardening and lints the package; a sanitizer build,
# instrumented instead, passes OFF.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
hardened=${3:-ON}

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: this machine cannot build a Debian package ($tool is missing)"
    exit 77
  fi
done

# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"

# The package, made the way `make package` makes it, but into the scratch directory.
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || {
  cat "$tmp/cpack.log"
  fail "cpack could not build the package"
}
deb=$(ls "$tmp"/pkg/kestrel-kit_*.deb)
dpkg-deb -x "$deb" "$tmp/root"
# The kit packs and unpacks on its own: no Info-ZIP, the system's zlib (dpkg-shlibdeps finds
# it), and unzip only suggested, for members of a method the kit does not read.
depends=$(dpkg-deb -f "$deb" Depends)
for dep in unzip zip; do
  [[ ", $depends," != *", $dep,"* && ", $depends," != *", $dep ("* ]] ||
    fail "the package depends on $dep: $depends"
done
[[ ", $depends" == *", zlib1g ("* ]] || fail "the package does not depend on zlib1g: $depends"
[ "$(dpkg-deb -f "$deb" Suggests)" = unzip ] || fail "the package suggests: $(dpkg-deb -f "$deb" Suggests)"

root=$tmp/root/usr
for f in bin/brdpack bin/dorpack bin/dorpost bin/brdpost bin/kestcfg bin/qwkheaders \
  lib/kestrel-kit/PKZIP lib/kestrel-kit/PKUNZIP; do
  [ -f "$root/$f" ] && [ -x "$root/$f" ] || fail "the package has no program $f"
done
for p in brdpack dorpack dorpost brdpost; do
  upper=${p^^}
  [ "$(readlink "$root/bin/$upper")" = "$p" ] || fail "bin/$upper is not a link to $p"
  [ "$(readlink "$root/share/man/man1/$upper.1.gz")" = "$p.1.gz" ] ||
    fail "man1/$upper.1.gz is not a link to $p.1.gz"
done
for p in brdpack dorpack dorpost brdpost kestcfg qwkheaders; do
  [ -f "$root/share/man/man1/$p.1.gz" ] || fail "the package has no manual page $p(1)"
done
[ -f "$root/share/doc/kestrel-kit/README.md" ] || fail "the package has no README"
doc=$root/share/doc/kestrel-kit
[ -f "$root/share/lintian/overrides/kestrel-kit" ] || fail "the package has no lintian overrides"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
version=$(dpkg-deb -f "$deb" Version)
[ "$(gzip -dc "$doc/changelog.Debian.gz" | head -1)" = "kestrel-kit ($version) unstable; urgency=medium" ] ||
  fail "changelog.Debian.gz does not open with version $version"
for p in brdpack dorpack dorpost brdpost BRDPACK DORPACK DORPOST BRDPOST kestcfg; do
  [ -e "$root/share/bash-completion/completions/$p" ] || fail "no bash completion for $p"
  "$root/bin/$p" --version | grep -q "(Kestrel mail kit ${version%-*})" ||
    fail "$p --version does not name the kit's version ${version%-*}"
done

# Every program hardened as Debian builds them: relro and now, PIE, the stack protector and
# the fortified library calls.
[ "$hardened" = ON ] || echo "a build without hardening: neither hardening nor lintian checked"
hardened_programs=()
[ "$hardened" != ON ] || hardened_programs=(bin/brdpack bin/dorpack bin/dorpost bin/brdpost
  bin/kestcfg bin/qwkheaders lib/kestrel-kit/PKZIP lib/kestrel-kit/PKUNZIP)
for f in "${hardened_programs[@]}"; do
  # (Read whole first: grep -q would end readelf early, which pipefail takes for a failure.)
  elf=$(readelf -hlW --dynamic --dyn-syms "$root/$f")
  grep -q GNU_RELRO <<<"$elf" || fail "$f: no relro"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$elf" || fail "$f: no bind now"
  grep -q 'Type: *DYN ' <<<"$elf" || fail "$f: not position-independent"
  grep -q __stack_chk_fail <<<"$elf" || fail "$f: no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$elf" || fail "$f: no fortified calls"
done

# lintian, pedantic and informational tags too: none but those overridden with their reason
# (CI installs it; elsewhere its absence is said and passed).
if [ "$hardened" != ON ]; then
  :
elif command -v lintian >/dev/null; then
  tags=$(lintian --pedantic -I --fail-on none "$deb" 2>/dev/null | grep -E '^[EWIPX]: ' || true)
  [ -z "$tags" ] || fail "lintian: $tags"
elif [ "${CI:-}" = true ]; then
  fail "lintian is missing: .ci/deps package installs it"
else
  echo "lintian is missing ('bash .ci/deps package' installs it): the package was not linted"
fi

# The completion offers each program's files and switches.
completions=$(
  cd "$tmp" && mkdir -p comp && cd comp && touch MYBOARD.CAP myboard.rep MYDOOR.ZIP other.txt &&
    PATH=$root/bin:$PATH &&
    # shellcheck disable=SC1091
    source "$root/share/bash-completion/completions/brdpack" && for line in "brdpack ''" \
    "BRDPOST ''" "dorpack M" "dorpost -" "DORPACK --l" "kestcfg --re"; do
    eval "COMP_WORDS=($line)"
    COMP_CWORD=1
    COMPREPLY=()
    "$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')" "${COMP_WORDS[0]}"
    echo "${COMP_WORDS[0]}: $(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
  done 2>&1
)
[ "$completions" = "brdpack: MYBOARD.CAP 
BRDPOST: myboard 
dorpack: MYDOOR.ZIP 
dorpost: --help --version -E 
DORPACK: --layout=kestrel --layout=standard 
kestcfg: --remove-work --reply-dir " ] || fail "the completion offers: $completions"
# The samples the walkthrough converts; the conversions below use the packaged ones.
samples=$root/share/doc/kestrel-kit/examples
diff -r "$source/demo/samples" "$samples" >/dev/null || fail "the package's samples differ"
# The stand-ins must never shadow a user's own pkzip.
! ls "$root/bin" | grep -qi pkzip || fail "an archiver stand-in is in bin"
page=$(MANWIDTH=80 man -l "$root/share/man/man1/BRDPOST.1.gz" 2>&1) ||
  fail "man cannot show BRDPOST(1)"
[[ $page == *"EXIT STATUS"* ]] || fail "BRDPOST(1) reads: $page"

(cd "$build" && cmake --install . --prefix "$tmp/prefix" >/dev/null)

# A PATH without the kit: the system's tools, zip and unzip, and nothing that is a stand-in.
plain=/usr/bin:/bin
PATH=$plain command -v PKZIP >/dev/null && fail "PKZIP is on $plain, the test cannot tell"
PATH=$plain command -v PKUNZIP >/dev/null && fail "PKUNZIP is on $plain, the test cannot tell"

# convert NAME BINDIR [PATH]: the demo's four conversions with the programs of BINDIR, in a
# fresh drive C: of their own; the outputs go to $tmp/out/NAME.
convert() {
  local name=$1 bin=$2 path=${3:-$plain} c=$tmp/$1/c out=$tmp/out/$1
  mkdir -p "$c/MAIL" "$c/REPLY" "$c/KEST" "$tmp/$1/start" "$tmp/$1/door" "$out"
  "$bin/kestcfg" "$c/KEST/KESTRL.CFG" --name "JOHN DOE" --packet-dir 'C:\MAIL' \
    --reply-dir 'C:\REPLY' --remove-work 1
  cp "$samples/MYBOARD.CAP" "$samples/MYBOARD.QWK" "$c/MAIL/"
  cp "$samples/MYBOARD.REP" "$c/REPLY/"
  cp "$samples/MYDOOR.TXT" "$samples/MYDOOR.MSG" "$tmp/$1/door/"
  (cd "$tmp/$1/door" && zip -q "$c/MAIL/MYDOOR.ZIP" MYDOOR.TXT &&
    zip -q "$c/REPLY/MYDOOR.REP" MYDOOR.MSG)
  local run status
  for run in "BRDPOST /E MYBOARD" "BRDPACK MYBOARD" "DORPACK MYDOOR" "DORPOST -e MYDOOR"; do
    status=0
    # shellcheck disable=SC2086 # the program and its arguments
    (cd "$tmp/$1/start" && env -u COMSPEC PATH="$path" TERM=dumb DOSDRIVE_C="$c" \
      KESTDIR='C:\KEST' "$bin"/$run >"$out/log" 2>&1) || status=$?
    [ "$status" = 0 ] || { cat "$out/log"; fail "$name: $run ended with status $status"; }
  done
  [ ! -e "$tmp/$1/start/WORK" ] || fail "$name: WORK is left"
  cp "$c/REPLY/MYBOARD.PCB" "$c/REPLY/MYDOOR.ZPM" "$out/"
  for qwk in MYBOARD MYDOOR; do
    unzip -Z1 "$c/MAIL/$qwk.QWK" | sort >"$out/$qwk.members"
    while read -r member; do
      unzip -p "$c/MAIL/$qwk.QWK" "$member" >"$out/$qwk.$member"
    done <"$out/$qwk.members"
  done
}

convert package "$root/bin"
convert prefix "$tmp/prefix/bin"
convert build "$build/bin"
# The daily runs on a machine without Info-ZIP: a PATH where no zip or unzip is found.
mkdir "$tmp/bare"
convert bare "$root/bin" "$tmp/bare"
[ "$(cat "$tmp/out/package/MYBOARD.members")" = \
  "$(printf '%s\n' 000.NDX 003.NDX 012.NDX CONTROL.DAT MESSAGES.DAT PERSONAL.NDX)" ] ||
  fail "MYBOARD.QWK holds: $(cat "$tmp/out/package/MYBOARD.members")"
for layout in prefix build bare; do
  diff -r "$tmp/out/package" "$tmp/out/$layout" >/dev/null ||
    fail "the $layout tree converts otherwise than the package"
done

# A PKZIP of the user's own, earlier on PATH, is the one that runs.
mkdir -p "$tmp/userbin"
printf '#!/bin/sh\ntouch "%s/user-pkzip-ran"\nexec "%s" "$@"\n' "$tmp" \
  "$root/lib/kestrel-kit/PKZIP" >"$tmp/userbin/PKZIP"
chmod 755 "$tmp/userbin/PKZIP"
convert own "$root/bin" "$tmp/userbin:$plain"
[ -e "$tmp/user-pkzip-ran" ] || fail "the user's own PKZIP on PATH was not used"

echo "package $(basename "$deb"): contents, the installed layouts and the conversions pass"
