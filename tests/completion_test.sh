#!/usr/bin/env bash
# The bash completion as a user meets it, with bash-completion loaded, in README's set-up
# (DOSDRIVE_C=~/dos, KESTDIR='C:\KESTREL', packetDir C:\MAIL, replyDir C:\REPLY): each typed
# line, completed as bash would call the function, offers what the table says.
#   completion_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=tests/shell_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/shell_lib.sh"
loader=/usr/share/bash-completion/bash_completion
if [ ! -f "$loader" ]; then
  [ "${CI:-}" != true ] || fail "bash-completion is missing: .ci/deps check installs it"
  echo "SKIPPED: bash-completion is not installed ('bash .ci/deps check' installs it)"
  exit 77
fi

home=$tmp/home
mkdir -p "$home/dos/KESTREL" "$home/dos/MAIL" "$home/dos/REPLY" "$home/captures/old" \
  "$home/mail" "$home/here/sub" "$home/cfg/kestrel-kit" "$home/other"
"$build/bin/kestcfg" "$home/dos/KESTREL/KESTRL.CFG" --name 'JOHN DOE' --packet-dir 'C:\mail' \
  --reply-dir 'C:\REPLY' --remove-work 1
"$build/bin/kestcfg" "$home/cfg/kestrel-kit/KESTRL.CFG" --name 'JOHN DOE' \
  --packet-dir "$home/other" --reply-dir "$home/other"
touch "$home/dos/MAIL/"{MYBOARD.CAP,MYBOARD.QWK,MYDOOR.ZIP,longboardname.cap} \
  "$home/dos/REPLY/"{MYBOARD.REP,mydoor.rep,MYBOARD.PCB} \
  "$home/captures/"{"my board.cap",myboard.cap,notes.txt} "$home/mail/myboard."{qwk,rep} \
  "$home/here/"{local.cap,LOCAL.REP,other.txt} "$home/other/"{FROMXDG.CAP,FROMXDG.REP}

# Each case: the directory to start in (under the home), then the words as bash splits the
# line (= stands alone, as COMP_WORDBREAKS has it), the last being completed; after "->",
# what is offered, sorted.
cases=(
  "dos|brdpack ''|-> KESTREL MAIL MYBOARD REPLY"
  "dos|BRDPACK M|-> MAIL MYBOARD"
  "dos|dorpack ''|-> KESTREL MAIL MYDOOR REPLY"
  "dos|brdpost ''|-> KESTREL MAIL MYBOARD REPLY mydoor"
  "dos|DORPOST /E my|-> MYBOARD mydoor"
  "here|brdpack ''|-> ./local.cap MYBOARD sub"
  "here|dorpost ''|-> ./LOCAL MYBOARD mydoor sub"
  "dos/MAIL|brdpack ''|-> MYBOARD"
  "here|brdpack '~/capt'|-> ~/captures"
  "here|brdpack '~/captures/'|-> ~/captures/my board.cap ~/captures/myboard.cap ~/captures/old"
  "here|brdpost '~/mail/'|-> ~/mail/myboard"
  "here|brdpack $home/captures/m|-> $home/captures/my board.cap $home/captures/myboard.cap"
  "here|brdpack --layout =|-> kestrel standard"
  "here|brdpack --layout = s|-> standard"
  "here|dorpack --l|-> --layout=kestrel --layout=standard"
  "here|brdpost -|-> --help --version -E"
  "here|brdpost /e|-> /E /etc"
  "here|kestcfg --re|-> --remove-work --reply-dir"
)
results=$tmp/results
for case in "${cases[@]}"; do
  IFS='|' read -r dir line expected <<<"$case"
  got=$(
    cd "$home/$dir" && env -i HOME="$home" PATH="$build/bin:/usr/bin:/bin" DOSDRIVE_C="$home/dos" \
      KESTDIR='C:\KESTREL' bash --norc --noprofile -c '
      source "$1" && source "$2"
      eval "COMP_WORDS=($3)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
      COMPREPLY=()
      fn=$(complete -p "${COMP_WORDS[0]}" | sed "s/.*-F \([^ ]*\) .*/\1/")
      "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "' \
      _ "$loader" "$build/completions/brdpack" "$line" 2>&1
  )
  [ "-> $got" = "$expected" ] || echo "$dir: $line: $expected, but -> $got" >>"$results"
done
# Without KESTDIR and without a KESTRL.CFG in the start directory, the one in
# $XDG_CONFIG_HOME/kestrel-kit gives the directories.
got=$(cd "$home/here" && env -i HOME="$home" PATH="$build/bin:/usr/bin:/bin" \
  XDG_CONFIG_HOME="$home/cfg" bash --norc --noprofile -c '
  source "$1" && source "$2"
  COMP_WORDS=(brdpack F) COMP_CWORD=1 COMP_LINE="brdpack F" COMP_POINT=9
  _kestrel_kit brdpack F brdpack
  printf "%s\n" "${COMPREPLY[@]}"' _ "$loader" "$build/completions/brdpack" 2>&1)
[ "$got" = FROMXDG ] || echo "XDG_CONFIG_HOME: FROMXDG, but -> $got" >>"$results"
[ ! -s "$results" ] || fail "the completion offers otherwise:
$(cat "$results")"
echo "the completion offers the configured directories' files, paths with ~, and the layouts"
