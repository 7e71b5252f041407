#!/usr/bin/env bash
# qzhost refuses bad input with a message naming the step and the field, and exit status 2.
set -uo pipefail
build=$1
host="$build/qzhost"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
expect() {  # name, script text, expected message fragment
    printf '%s' "$2" >"$dir/$1.json"
    msg=$("$host" run "$dir/$1.json" 2>&1 >/dev/null)
    code=$?
    if [ "$code" -ne 2 ] || ! grep -qF -- "$3" <<<"$msg"; then
        echo "FAIL $1: status $code, message: $msg (expected status 2 and: $3)"
        fail=1
    else
        echo "ok   $1: $msg"
    fi
}
expect unknown-function '{"steps":[{"call":"Unity_Nothing"}]}' 'steps[0].call: unknown function "Unity_Nothing"'
expect argument-count '{"steps":[{"call":"Unity_LoadLeaderboards","args":[1]}]}' 'steps[0].args: Unity_LoadLeaderboards takes 2 arguments, 1 given'
expect argument-type '{"steps":[{"say":"x"},{"call":"Unity_LoadLeaderboards","args":["one",null]}]}' 'steps[1].args[0]: expected a 32-bit integer'
expect out-of-range '{"steps":[{"call":"Unity_LoadLeaderboards","args":[4294967296,null]}]}' 'steps[0].args[0]: expected a 32-bit integer'
expect callback '{"steps":[{"call":"ConnectCallback","args":["@leaderboard"]}]}' 'steps[0].args[0]: expected a message channel'
expect not-json '{"steps":[' 'not valid JSON'
expect unknown-step '{"steps":[{"jump":true}]}' 'steps[0]: unknown member "jump"'
expect unknown-variable '{"steps":[{"call":"Unity_GetPlayerPropertiesJoin","args":["${nobody}"]}]}' 'steps[0].args[0]: unknown variable ${nobody}'
expect bad-world '{"world":{"leaderboards":[{"id":"a","entries":[{"player":"A:_nobody","score":1}]}]},"steps":[]}' 'world'
msg=$("$host" demo --library "$dir/missing.so" 2>&1); code=$?
if [ "$code" -ne 2 ] || ! grep -qF "missing.so" <<<"$msg"; then echo "FAIL missing library: $code $msg"; fail=1; else echo "ok   missing library: $msg"; fi
# A library that lacks a symbol: any other shared library of the process, such as the C library
# (Windows' kernel32.dll for the Windows host).
if [ -f "$build/qzhost.exe" ]; then
    libc='C:\windows\system32\kernel32.dll'
else
    libc=$(ldd "$host" | awk '/libc\.so/ {print $3; exit}')
fi
msg=$("$host" demo --library "$libc" 2>&1); code=$?
if [ "$code" -ne 2 ] || ! grep -qF "lacks the symbol QZSim_SetLogSink" <<<"$msg"; then echo "FAIL missing symbol: $code $msg"; fail=1; else echo "ok   missing symbol: $msg"; fi
exit $fail
