#!/usr/bin/env bash
# QZ_UPDATE_EXPECTED=1 of the end-to-end runner writes only the timelines that changed, and says for
# each whether it created, updated or left it: on a copy of three scripts, one timeline stale and one
# missing. Then the comparison of a timeline of the older layout.
set -uo pipefail
build=$1
source=$2
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/tests/e2e/scripts" "$copy/tests/e2e/expected"
for name in road signed_out out_of_order; do
    cp "$source/tests/e2e/scripts/$name.json" "$copy/tests/e2e/scripts/"
done
cp "$source/tests/e2e/expected/road.jsonl" "$source/tests/e2e/expected/signed_out.jsonl" "$copy/tests/e2e/expected/"
head -n 3 "$source/tests/e2e/expected/signed_out.jsonl" >"$copy/tests/e2e/expected/signed_out.jsonl"
cp -p "$copy/tests/e2e/expected/road.jsonl" "$copy/road.before"
out=$(QZ_UPDATE_EXPECTED=1 bash "$source/tests/scripts/e2e_scripts.sh" "$build" "$copy" 2>&1)
code=$?
expected='created out_of_order
unchanged road
updated signed_out'
fail=0
if [ "$code" -ne 0 ] || [ "$out" != "$expected" ]; then
    printf 'FAIL the update run: status %s, output:\n%s\n(expected:\n%s)\n' "$code" "$out" "$expected"
    fail=1
fi
for name in out_of_order signed_out road; do
    if ! cmp -s "$copy/tests/e2e/expected/$name.jsonl" "$source/tests/e2e/expected/$name.jsonl"; then
        echo "FAIL $name: the written timeline is not the checked-in one"
        fail=1
    fi
done
# The unchanged file is not written at all.
if [ "$copy/tests/e2e/expected/road.jsonl" -nt "$copy/road.before" ]; then
    echo "FAIL road: an unchanged timeline was written again"
    fail=1
fi
[ "$fail" -eq 0 ] && echo "the update run: one timeline created, one updated, one left as it was"

# The comparison goes record by record, whatever the layout: a timeline of the older layout, one
# compact record a line, passes as it is, and a changed record in it fails.
rm "$copy/tests/e2e/scripts/signed_out.json" "$copy/tests/e2e/scripts/out_of_order.json"
"$build/qzhost" run "$copy/tests/e2e/scripts/road.json" --json --short >"$copy/tests/e2e/expected/road.jsonl" 2>&1
if [ "$(head -c 1 "$copy/tests/e2e/expected/road.jsonl")" != "{" ] || [ "$(sed -n 2p "$copy/tests/e2e/expected/road.jsonl" | head -c 2)" != '{"' ]; then
    echo "FAIL road: the timeline of the older layout was not written"
    fail=1
fi
out=$(bash "$source/tests/scripts/e2e_scripts.sh" "$build" "$copy" 2>&1)
if [ $? -ne 0 ] || [ "${out%% (*}" != "ok   road" ]; then
    printf 'FAIL the older layout is not accepted:\n%s\n' "$out"
    fail=1
fi
sed -i.bak 's/"value":"A:_ann|Ann"/"value":"A:_ann|Anne"/' "$copy/tests/e2e/expected/road.jsonl"
out=$(bash "$source/tests/scripts/e2e_scripts.sh" "$build" "$copy" 2>&1)
if [ $? -eq 0 ] || ! grep -qxF -- '-{"function":"Unity_GetLocalPlayerPropertiesJoin","step":5,"type":"result","value":"A:_ann|Anne"}' <<<"$out"; then
    printf 'FAIL a changed record of the older layout is not refused record by record:\n%s\n' "$out"
    fail=1
fi
[ "$fail" -eq 0 ] && echo "the comparison: the older layout accepted as it is, a changed record of it refused"
exit $fail
