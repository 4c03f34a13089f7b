#!/usr/bin/env bash
# Runs the tests of a Windows build under wine, headless: a wine prefix of its own in the
# build directory, and one wineserver kept up for every test, which then start in tens of
# milliseconds instead of seconds.
#   wine_check.sh BUILD_DIR [JOBS]
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-2}
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEARCH=win64
# No window, no installer of Mono or Gecko asked for: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$server" ] || server=$(command -v wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  "$server" -w
fi
# (A server of this prefix that is up already, from a run cut short, is used as it is.)
"$server" -p || true
trap '"$server" -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and stay while the server does: started
# here, they hold no pipe of a test open (ctest would wait for its end until the timeout).
"$wine" wineboot </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
