#!/usr/bin/env bash
# qzhost reads scripts and world files whose paths hold characters beyond ASCII (on Windows through
# the wide-character API: the ANSI code page cannot hold them), and names such a path exactly, in
# UTF-8, when it cannot read it.
set -uo pipefail
build=$1
host="$build/qzhost"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
folder="$dir/Spielstände ü é 日本 🎮"
mkdir -p "$folder"
printf '%s' '{"system": {"localeIdentifier": "fr_CA", "countryCode": "CA"}}' > "$folder/welt ø.json"
printf '%s' '{"steps": [{"call": "Unity_GetLocaleString"}, {"call": "Unity_GetISO2CountryCode"}]}' > "$folder/schritte ß.json"
fail=0
out=$("$host" run "$folder/schritte ß.json" --world "$folder/welt ø.json" 2>&1)
expected="> world $folder/welt ø.json loaded
> Unity_GetLocaleString()
    = \"fr_CA\"
> Unity_GetISO2CountryCode()
    = \"CA\""
if [ "$(printf '%s\n' "$out" | head -n 5)" != "$expected" ]; then
    echo "FAIL reading through non-ASCII paths; the host printed:"
    printf '%s\n' "$out"
    fail=1
else
    echo "ok   script and world read through non-ASCII paths"
fi
out=$("$host" demo --world "$folder/fehlt ø.json" 2>&1)
code=$?
if [ "$code" -ne 2 ] || [ "$out" != "qzhost: cannot read the world file $folder/fehlt ø.json" ]; then
    echo "FAIL a missing non-ASCII world file: status $code, message: $out"
    fail=1
else
    echo "ok   a missing non-ASCII world file is named exactly: $out"
fi
exit $fail
