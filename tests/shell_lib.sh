# Sourced by the shell tests: a scratch directory $tmp, removed on exit, and fail MESSAGE,
# which prints "FAIL: MESSAGE" and ends the test with status 1.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
