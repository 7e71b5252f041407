#!/usr/bin/env bash
# Runs every end-to-end script of tests/e2e/scripts through `qzhost run --json` and compares the
# timeline with the one checked in under tests/e2e/expected. QZ_UPDATE_EXPECTED=1 writes those that
# changed (and the missing ones) and says which.
set -uo pipefail
build=$1
source=$2
host="$build/qzhost"
status=0
for script in "$source"/tests/e2e/scripts/*.json; do
    name=$(basename "$script" .json)
    expected="$source/tests/e2e/expected/$name.jsonl"
    actual=$(mktemp)
    "$host" run "$script" --json --short >"$actual" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "FAIL $name: qzhost exited with $code"
        cat "$actual"
        status=1
    elif [ "${QZ_UPDATE_EXPECTED:-0}" = 1 ]; then
        # Only a file whose timeline changed is written, and said to be.
        if [ ! -f "$expected" ]; then
            cp "$actual" "$expected"
            echo "created $name"
        elif ! cmp -s "$actual" "$expected"; then
            cp "$actual" "$expected"
            echo "updated $name"
        else
            echo "unchanged $name"
        fi
    elif ! diff -u "$expected" "$actual" >/dev/null 2>&1; then
        echo "FAIL $name: the timeline differs from tests/e2e/expected/$name.jsonl"
        diff -u "$expected" "$actual" | head -n 60
        status=1
    else
        echo "ok   $name ($(wc -l <"$actual") lines)"
    fi
    rm -f "$actual"
done
exit $status
