#!/usr/bin/env bash
# Runs every end-to-end script of tests/e2e/scripts through `qzhost run --json --pretty` and compares
# the timeline with the one checked in under tests/e2e/expected, record by record whatever their
# layout (one record a line, or pretty-printed with one member a line, as they are written now).
# QZ_UPDATE_EXPECTED=1 writes those that changed (and the missing ones), pretty-printed, and says which.
set -uo pipefail
build=$1
source=$2
host="$build/qzhost"
status=0

# Each record on one line, as compact JSON: a pretty-printed record (a "{" line to the next "}" line)
# joined without its indentation and without the space after each member's name.
records() {
    LC_ALL=C awk '
        $0 == "{" { record = "{"; open = 1; next }
        open && $0 == "}" { print record "}"; open = 0; next }
        open {
            line = $0
            sub(/^ +/, "", line)
            if (match(line, /^"([^"\\]|\\.)*": /)) line = substr(line, 1, RLENGTH - 1) substr(line, RLENGTH + 1)
            record = record line
            next
        }
        { print }
    ' "$1"
}

for script in "$source"/tests/e2e/scripts/*.json; do
    name=$(basename "$script" .json)
    expected="$source/tests/e2e/expected/$name.jsonl"
    actual=$(mktemp)
    "$host" run "$script" --json --short --pretty >"$actual" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "FAIL $name: qzhost exited with $code"
        cat "$actual"
        status=1
    elif [ "${QZ_UPDATE_EXPECTED:-0}" = 1 ]; then
        # Only a file whose text changed is written, and said to be.
        if [ ! -f "$expected" ]; then
            cp "$actual" "$expected"
            echo "created $name"
        elif ! cmp -s "$actual" "$expected"; then
            cp "$actual" "$expected"
            echo "updated $name"
        else
            echo "unchanged $name"
        fi
    elif ! diff -u <(records "$expected") <(records "$actual") >/dev/null 2>&1; then
        echo "FAIL $name: the timeline differs from tests/e2e/expected/$name.jsonl"
        # A file of the older layout, one record a line, is compared and shown record by record.
        if [ "$(head -n 1 "$expected")" = "{" ]; then
            diff -u "$expected" "$actual" | head -n 60
        else
            diff -u <(records "$expected") <(records "$actual") | head -n 60
        fi
        status=1
    else
        echo "ok   $name ($(records "$actual" | wc -l) records)"
    fi
    rm -f "$actual"
done
exit $status
