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

# The demo plays a world unlike the default one: its own leaderboard, and the steps needing what the
# world lacks skipped, each saying why; status 0.
world=$(mktemp)
trap 'rm -f "$out" "$world"' EXIT
printf '%s' '{"localPlayer": {"gamePlayerID": "A:_me", "displayName": "Me"},
  "leaderboards": [{"id": "laps", "title": "Fastest Lap", "type": 0}]}' >"$world"
"$build/qzhost" demo --world "$world" >"$out" 2>&1
code=$?
expected='> Unity_SubmitScoreToLeaderboard(301, 1500, 7, "A:_me", "laps|Fastest Lap|0||(null)|(null)|0")
> Unity_SubmitScoreToLeaderboards(302, 1600, 0, "A:_me", "laps")
> Unity_GetPlayerPropertiesJoin: skipped: the friends'"'"' scope gave no second entry (${friends} holds 1 value, element 1 asked)
> Unity_LoadEntriesForPlayers: skipped: the friends'"'"' scope gave no second entry (${friends} holds 1 value, element 1 asked)
> Unity_LoadEntriesForPlayerScope: skipped: the leaderboard has no previous occurrence (${previous} holds 0 values, element 0 asked)
> QZLoadAccountPlayerNames: skipped: the world has no other players (unknown variable ${otherPlayers})
> QZReportAchievement: skipped: the world has no achievements (unknown variable ${achievement})
> Unity_LoadAchievementDescriptionImage: skipped: the world has no achievements (unknown variable ${achievement})'
actual=$(grep -E '^> (Unity_SubmitScoreToLeaderboards?\(|[A-Za-z_]+: skipped)' "$out")
if [ "$code" -ne 0 ] || [ "$actual" != "$expected" ] || ! grep -q '== Summary ==' "$out"; then
    printf 'FAIL the demo on a small world: status %s; its submissions and skips:\n%s\n(expected:\n%s)\n' "$code" "$actual" "$expected"
    tail -n 5 "$out"
    exit 1
fi
echo "the demo on a small world: its own leaderboard, $(grep -c ': skipped: ' "$out") steps skipped, each saying why"

# A world with keys in its store: the demo reads and writes those, each with the calls of its kind, in
# the store's order, and none of its own example keys.
printf '%s' '{"cloud": {"gold": 12, "music": 0.75, "hardMode": false, "hero": "Zoë", "bag": ["sword"]}}' >"$world"
"$build/qzhost" demo --world "$world" >"$out" 2>&1
code=$?
expected='> QZCloud_RetrieveAllCloudKeys(";")
    = "gold;music;hardMode;hero;bag"
> QZCloud_LongForKey("gold")
    = 12
> QZCloud_SetLongForKey(13, "gold")
> QZCloud_LongForKey("gold")
    = 13
> QZCloud_FloatForKey("music")
    = 0.75
> QZCloud_SetFloatForKey(1, "music")
> QZCloud_FloatForKey("music")
    = 1
> QZCloud_BoolForKey("hardMode")
    = false
> QZCloud_SetBoolForKey(true, "hardMode")
> QZCloud_BoolForKey("hardMode")
    = true
> QZCloud_StringForKey("hero")
    = "Zoë"
> QZCloud_SetStringForKey("written by the demo", "hero")
> QZCloud_StringForKey("hero")
    = "written by the demo"
> QZCloud_Synchronize()
    = true
> act {"action":"changeCloudExternally","reason":0,"values":{"gold":12}}
    = true
> QZCloud_LongForKey("gold")
    = 12'
actual=$(sed -n '/^== The iCloud key-value store ==$/,/^== The review prompt ==$/p' "$out" | grep -E '^(> QZCloud_[A-Za-z]+\(|> act |    = )' | sed 1d)
if [ "$code" -ne 0 ] || [ "$actual" != "$expected" ] || grep -qE '"(coins|volume|tutorialDone|name)"' "$out"; then
    printf 'FAIL the demo on a world with store keys: status %s; its store steps:\n%s\n(expected:\n%s)\n' "$code" "$actual" "$expected"
    exit 1
fi
echo "the demo on a world with store keys: those keys read and written, no example key"

# A world where the player never signs in: every step that needs the player is skipped or explained.
printf '%s' '{"localPlayer": {"authenticated": false, "signIn": "never"}}' >"$world"
"$build/qzhost" demo --world "$world" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ] || ! grep -qF '> Unity_LoadPhotoForSize: skipped: the local player is not signed in (${me} holds 0 values, element 0 asked)' "$out" ||
    ! grep -qF '    host: request 201 (LoadLeaderboards) failed (QZMacCoreErrorDomain 2, "Player is not authenticated to GC."): the local player is not signed in' "$out"; then
    echo "FAIL the demo on a world without sign-in: status $code"
    grep -E 'skipped|host:|qzhost:' "$out" | head -n 20
    exit 1
fi
echo "the demo on a world without sign-in: status 0, the player's steps skipped"
exit 0
