#!/usr/bin/env bash
# `make package-windows`: the programs of a Windows build as one zip archive, with README, the
# licence and the manual pages as plain text (Windows has no man): kestrel-kit-VERSION-win64.zip
# in the build directory.
#   windows_zip.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=kestrel-kit-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/doc"
for exe in "$build"/bin/*.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$name/$(basename "$exe")" "$exe"
done
cp "$source/README.md" "$source/LICENSE" "$stage/$name/"
for page in "$source"/man/*.1; do
  # Text without overstrikes, lines ended as Windows ends them.
  mandoc -T ascii "$page" | col -bx | sed 's/$/\r/' >"$stage/$name/doc/$(basename "$page" .1).txt"
done
rm -f "$build/$name.zip"
(cd "$stage" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")
echo "made $build/$name.zip"
