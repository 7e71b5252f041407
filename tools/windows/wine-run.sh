#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in the Wine prefix of the build it belongs
# to: QZ_WINEPREFIX if set, else "wineprefix" in the nearest folder above the program that holds a
# CMakeCache.txt (the build folder). The prefix is made on first use, once, even when several tests
# start together.
#   tools/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
program=$1
shift
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run: Wine is missing: 'make test-windows' installs wine64" >&2; exit 127; }
server=$(dirname "$wine")/wineserver64
[ -x "$server" ] || server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [ -z "${QZ_WINEPREFIX:-}" ]; then
    dir=$(cd "$(dirname "$program")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$program")" && pwd)
    QZ_WINEPREFIX=$dir/wineprefix
fi
prefix=$QZ_WINEPREFIX
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
mkdir -p "$prefix"
# The Wine server outlives the program by a few seconds. Started here, apart from the program's
# standard streams, it does not keep a test runner waiting for their end; the program and the ones
# that follow soon after share it. Nothing happens when it is already running.
"$server" -p10 </dev/null >/dev/null 2>&1 9>&- || true
if [ ! -f "$prefix/.made" ]; then
    (
        flock 9
        if [ ! -f "$prefix/.made" ]; then
            # wineboot reports what it sets up on standard error; none of it concerns the program.
            "$wine" wineboot --init >"$prefix.log" 2>&1 9>&- || { cat "$prefix.log" >&2; exit 1; }
            touch "$prefix/.made"
        fi
    ) 9>"$prefix.lock"
fi
exec "$wine" "$program" "$@"
