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
