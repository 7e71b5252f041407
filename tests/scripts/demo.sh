#!/usr/bin/env bash
# The demo host's whole game run must succeed and lose nothing: under valgrind's memcheck in the plain
# build (no errors, no definitely or indirectly lost bytes), under AddressSanitizer and LeakSanitizer
# in the sanitizer build (valgrind cannot run sanitized code). The Windows host runs under Wine, where
# neither checker reaches: there the run must succeed.
set -uo pipefail
build=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if [ -f "$build/qzhost.exe" ]; then
    "$build/qzhost" demo >"$out" 2>&1
    code=$?
elif [ "${QZ_SANITIZE:-OFF}" = "ON" ]; then
    ASAN_OPTIONS=detect_leaks=1 "$build/qzhost" demo >"$out" 2>&1
    code=$?
else
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --show-leak-kinds=definite,indirect "$build/qzhost" demo >"$out" 2>&1
    code=$?
fi
tail -n 3 "$out"
if [ "$code" -ne 0 ]; then
    echo "the demo failed with status $code"
    grep -E '==[0-9]+==|ERROR|qzhost:' "$out" | head -n 40
    exit 1
fi
# The run reached its end and every request completed.
grep -q '== Summary ==' "$out" || { echo "the demo did not reach its summary"; exit 1; }
exit 0
