#!/usr/bin/env bash
# The examples as a user copies them: README's session (both pairs) run line by line in a
# fresh home with the kit installed by `cmake --install`, its transcript compared with README
# byte for byte; then each manual page's EXAMPLES, each page in a home of its own holding the
# files they name, every command ending with status 0 and printing what the page shows.
#   examples_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
(cd "$build" && cmake --install . --prefix "$tmp/usr" >/dev/null)
docs=$tmp/usr/share/doc/kestrel-kit

# run_session BLOCK HOME: runs the "$ " lines of BLOCK (a "\" at a line's end goes on in the
# next) in one login-like shell with HOME, the installed kit on PATH and nothing else of this
# environment; writes the transcript (each command as written, then what it printed) to
# BLOCK.out and each command's status to BLOCK.status.
run_session() {
  local block=$1 home=$2 script=$1.sh line raw="" cmd="" n=0
  # ls lists in columns, as on the terminal that the transcripts show.
  echo 'ls() { command ls -C "$@"; }' >"$script"
  while IFS= read -r line || [ -n "$line" ]; do
    if [ -z "$raw" ] && [[ $line != '$ '* ]]; then continue; fi  # output lines
    raw+="$line"$'\n'
    cmd+="${line#\$ }"$'\n'
    [[ $line == *'\' ]] && continue
    n=$((n + 1))
    # The installed tree stands where the package puts its files.
    cmd=${cmd//\/usr\/share\/doc\/kestrel-kit/$docs}
    {
      printf 'printf %%s %q\n' "$raw"
      printf '{ %s} 2>&1; echo $? >>%q\n' "$cmd" "$block.status"
    } >>"$script"
    raw="" cmd=""
  done <"$block"
  : >"$block.status"
  (cd "$home" && env -i HOME="$home" PATH="$tmp/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 TERM=dumb \
    bash --norc --noprofile "$script" >"$block.out" 2>&1) || true
}

# README's session: the indented block after "A session to copy".
readme=$tmp/readme
awk '/^\*\*A session to copy\.\*\*/ { on = 1; next }
     on && /^    / { sub(/^    /, ""); print; seen = 1; next }
     on && seen && !/^$/ { exit }' "$source/README.md" >"$readme"
grep -q '^\$ DORPOST' "$readme" || fail "README's session has no door pair"
mkdir -p "$tmp/home"
run_session "$readme" "$tmp/home"
if ! diff -u "$readme" "$readme.out"; then
  fail "README's session does not run as written (above: - README, + what ran)"
fi
grep -qv '^0$' "$readme.status" && fail "a command of README's session failed"

# A home as the pages' examples expect it: the walkthrough's drive C: with its configuration
# and packets, and the host paths they name (/home/me is this home).
make_home() {
  local h=$1 e=$docs/examples
  mkdir -p "$h/dos/MAIL" "$h/dos/REPLY" "$h/captures" "$h/Downloads" "$h/mail"
  cp "$e/MYBOARD.CAP" "$e/MYDOOR.ZIP" "$h/dos/MAIL/"
  cp "$e/MYBOARD.REP" "$e/MYDOOR.REP" "$h/dos/REPLY/"
  cp "$e/MYBOARD.QWK" "$h/dos/MAIL/"
  cp "$e/MYBOARD.CAP" "$h/captures/myboard.cap"
  cp "$e/MYDOOR.ZIP" "$h/Downloads/mydoor.zip"
  cp "$e/MYBOARD.QWK" "$h/mail/myboard.qwk"
  cp "$e/MYBOARD.REP" "$h/mail/myboard.rep"
  cp "$e/MYDOOR.REP" "$h/mail/mydoor.rep"
  if [ "${2:-}" != bare ]; then
    mkdir -p "$h/dos/KESTREL"
    "$tmp/usr/bin/kestcfg" "$h/dos/KESTREL/KESTRL.CFG" --name 'JOHN DOE' --packet-dir 'C:\MAIL' \
      --reply-dir 'C:\REPLY' --remove-work 1
  fi
  (cd "$h" && env -i PATH="$tmp/usr/bin:/usr/bin:/bin" DOSDRIVE_C="$h/dos" KESTDIR='C:\KESTREL' \
    DORPACK MYDOOR >/dev/null 2>&1) || true
  [ -e "$h/dos/MAIL/MYDOOR.QWK" ] && cp "$h/dos/MAIL/MYDOOR.QWK" "$h/mail/mydoor.qwk"
  return 0
}

for page in "$source"/man/*.1 README; do
  name=$(basename "$page" .1)
  block=$tmp/$name.examples
  if [ "$page" = README ]; then
    # README's host path example, in the walkthrough's set-up.
    host_example=$(tr '\n' ' ' <"$source/README.md" | grep -o 'Host paths work as well: `[^`]*`' |
      sed 's/.*`\(.*\)`/\1/')
    [ -n "$host_example" ] || fail "README's host path example is gone"
    printf '%s\n' "\$ export DOSDRIVE_C=\$HOME/dos KESTDIR='C:\\KESTREL'" "\$ $host_example" >"$block"
  else
    # The lines between .EX and .EE of the EXAMPLES section, with roff's escapes undone.
    awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH / { on = 0 }
         on && /^\.EX/ { ex = 1; next } on && /^\.EE/ { ex = 0; next } on && ex' "$page" |
      sed -e 's/\\(aq/'"'"'/g' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's,/home/me,~,g' >"$block"
  fi
  [ -s "$block" ] || continue
  home=$tmp/home-$name
  if [ "$name" = kestcfg ]; then make_home "$home" bare; else make_home "$home"; fi
  run_session "$block" "$home"
  # What the page shows after a command must be what it printed; every command succeeds.
  mapfile -t statuses <"$block.status"
  i=0
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      cmd=$line
      status=${statuses[$i]:-missing}
      i=$((i + 1))
      [ "$status" = 0 ] && continue
      cat "$block.out"
      fail "$name: '$cmd' ended with status $status"
    fi
  done <"$block"
  # Lines of output the page shows stand in the transcript in the same order.
  expected=$(grep -v '^\$ \|^ ' "$block" || true)
  if [ -n "$expected" ]; then
    shown=$(grep -Fx -f <(printf '%s\n' "$expected") "$block.out" || true)
    [ "$shown" = "$expected" ] || {
      cat "$block.out"
      fail "$name(1) shows other output than its commands print"
    }
  fi
done
# README's recipes for text in code page 437, on the walkthrough's packets: each ends well,
# and what they print is UTF-8 text, the letters among it.
recipes=$tmp/recipes
awk '/^### Text in code page 437/ { on = 1; next } on && /^#/ { exit }
     on && /^    / { sub(/^    /, "$ "); print }' "$source/README.md" >"$recipes"
grep -q qwkheaders "$recipes" || fail "README shows no way to read a packet's letters"
home=$tmp/home-cp437
make_home "$home"
(cd "$home/dos" && env -i PATH="$tmp/usr/bin:/usr/bin:/bin" DOSDRIVE_C="$home/dos" \
  KESTDIR='C:\KESTREL' sh -c 'BRDPACK MYBOARD && BRDPOST /E MYBOARD' >/dev/null) ||
  fail "the packets for README's recipes could not be made"
run_session "$recipes" "$home"
grep -qv '^0$' "$recipes.status" && { cat "$recipes.out"; fail "a recipe of README's failed"; }
iconv -f UTF-8 -t UTF-8 "$recipes.out" >/dev/null || fail "README's recipes print no UTF-8"
grep -q -- '--- message 5,' "$recipes.out" || fail "qwkheaders shows no letters: $(cat "$recipes.out")"

echo "README's session and the manual pages' examples run as written"
