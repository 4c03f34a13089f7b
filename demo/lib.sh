# Sourced by each demo part with the build directory as $1: a scratch directory $tmp
# (removed on exit) with drive C: in $tmp/c holding C:\MAIL and C:\REPLY, a starting
# directory $tmp/start, and a KESTRL.CFG in $tmp/kest for JOHN DOE that removes WORK.
build=$(cd "${1:-build}" && pwd)
samples=$(cd "$(dirname "${BASH_SOURCE[0]}")/samples" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH="$build/bin:$PATH" DOSDRIVE_C="$tmp/c" KESTDIR="$tmp/kest" TERM=dumb
mkdir -p "$tmp/c/MAIL" "$tmp/c/REPLY" "$tmp/kest" "$tmp/start"
kestcfg "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir 'C:\MAIL' --reply-dir 'C:\REPLY' \
  --remove-work 1

# Runs packet builder $1 on base name $2 in the starting directory, then shows the packet
# directory, the members of C:\MAIL\<name>.QWK (unpacked into $tmp/qwk) and its CONTROL.DAT.
packAndShow() {
  local program=$1 name=$2 status=0
  echo "=== $program $name"
  (cd "$tmp/start" && "$program" "$name") || status=$?
  echo "(exit status $status)"
  echo
  echo "=== C:\\MAIL now holds:"
  ls "$tmp/c/MAIL"
  mkdir -p "$tmp/qwk"
  (cd "$tmp/qwk" && unzip -q "$tmp/c/MAIL/$name.QWK")
  echo
  echo "=== $name.QWK holds:"
  ls -l "$tmp/qwk" | tail -n +2
  echo
  echo "=== CONTROL.DAT"
  tr -d '\r' < "$tmp/qwk/CONTROL.DAT"
}

# Shows each index file of the unpacked packet as its 5-byte records.
showIndexFiles() {
  local ndx
  for ndx in "$tmp"/qwk/*.NDX; do
    echo "=== $(basename "$ndx") ($(stat -c %s "$ndx") bytes: 4-byte offset, conference position)"
    od -A n -t x1 -v -w5 "$ndx"
  done
}
