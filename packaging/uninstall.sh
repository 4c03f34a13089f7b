#!/usr/bin/env bash
# `make uninstall`: removes from PREFIX the files that the last install from this build put
# there, as its install manifest lists them, then the kit's own directories there that are
# left empty (lib/kestrel-kit, share/doc/kestrel-kit); bin, share/man and the like stay.
#   uninstall.sh MANIFEST PREFIX
set -euo pipefail
manifest=$1 prefix=$2
fail() {
  echo "uninstall: $*" >&2
  exit 1
}
[ -f "$manifest" ] || fail "no install manifest $manifest: nothing was installed from this build"
[ -d "$prefix" ] || fail "$prefix is not a directory"
prefix=$(cd "$prefix" && pwd)
# The manifest of an install elsewhere removes nothing here.
if ! grep -qxF -- "$prefix/bin/brdpack" "$manifest"; then
  other=$(grep -m1 '/bin/brdpack$' "$manifest" || true)
  fail "the last install from this build went to ${other%/bin/brdpack}, not $prefix"
fi
removed=0
dirs=()
while IFS= read -r path || [ -n "$path" ]; do
  [[ $path == "$prefix"/* ]] || continue
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f -- "$path"
    removed=$((removed + 1))
  fi
  dir=${path%/*}
  while [[ $dir == "$prefix"/* && ${dir#"$prefix"} == */kestrel-kit* ]]; do
    dirs+=("$dir")
    dir=${dir%/*}
  done
done <"$manifest"
# The deepest first, so that a directory is empty once its subdirectories are gone.
if [ ${#dirs[@]} -gt 0 ]; then
  printf '%s\n' "${dirs[@]}" | sort -ru | while IFS= read -r dir; do
    rmdir -- "$dir" 2>/dev/null || true
  done
fi
echo "removed $removed files of the kit from $prefix"
