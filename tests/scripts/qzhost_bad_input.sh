#!/usr/bin/env bash
# qzhost refuses bad input with a message naming the step (counted from 1, as the JSON lines count
# them) and the field, and exit status 2; a script that runs but whose steps fail ends with status 1,
# naming them; --help exits 0.
set -uo pipefail
build=$1
host="$(cd "$build" && pwd)/qzhost"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
expect() {  # name, script text, expected message (what follows "qzhost: SCRIPT: "), expected status
    printf '%s' "$2" >"$dir/$1.json"
    msg=$("$host" run "$dir/$1.json" 2>&1 >/dev/null)
    code=$?
    if [ "$code" -ne "${4:-2}" ] || [ "$msg" != "qzhost: $dir/$1.json: $3" ]; then
        echo "FAIL $1: status $code, message: $msg (expected status ${4:-2} and: $3)"
        fail=1
    else
        echo "ok   $1: $msg"
    fi
}
expect unknown-function '{"steps":[{"call":"Unity_Nothing"}]}' 'step 1: call: unknown function "Unity_Nothing"'
expect argument-count '{"steps":[{"call":"Unity_LoadLeaderboards","args":[1]}]}' 'step 1: args: Unity_LoadLeaderboards takes 2 arguments, 1 given'
expect argument-type '{"steps":[{"say":"x"},{"call":"Unity_LoadLeaderboards","args":["one",null]}]}' 'step 2: args[0]: expected a 32-bit integer'
expect out-of-range '{"steps":[{"call":"Unity_LoadLeaderboards","args":[4294967296,null]}]}' 'step 1: args[0]: expected a 32-bit integer'
expect callback '{"steps":[{"call":"ConnectCallback","args":["@leaderboard"]}]}' 'step 1: args[0]: expected a message channel ("@cloud", "@account") or null'
expect not-json '{"steps":[' "not valid JSON at line 1, column 11: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"
expect not-json-line '{"steps":[
  {"say": "x"},
  {"call" "Unity_GamePlayerID"}]}' "not valid JSON at line 3, column 30: syntax error while parsing object separator - unexpected string literal; expected ':'"
expect unknown-step '{"steps":[{"leap":true}]}' 'step 1: unknown member "leap"'
# A mistyped name gets the one it most likely meant: letter case first, then a few edits.
expect near-function '{"steps":[{"call":"unity_loadleaderboards","args":[1,null]}]}' 'step 1: call: unknown function "unity_loadleaderboards" (did you mean "Unity_LoadLeaderboards"?)'
expect near-step '{"steps":[{"say":"x"},{"cal":"Unity_GamePlayerID"}]}' 'step 2: unknown member "cal" (did you mean "call"?)'
expect near-call-member '{"steps":[{"call":"Unity_GamePlayerID","sav":"me"}]}' 'step 1: unknown member "sav" (did you mean "save"?)'
expect near-script-member '{"step":[]}' 'script: unknown member "step" (did you mean "steps"?)'
expect near-channel '{"steps":[{"call":"ConnectCallback","args":["@Cloud"]}]}' 'step 1: args[0]: expected a message channel ("@cloud", "@account") or null (did you mean "@cloud"?)'
expect unknown-variable '{"steps":[{"call":"Unity_GetPlayerPropertiesJoin","args":["${nobody}"]}]}' 'step 1: args[0]: unknown variable ${nobody}'
expect bad-world '{"world":{"leaderboards":[{"id":"a","entries":[{"player":"A:_nobody","score":1}]}]},"steps":[]}' 'world: refused: leaderboards[0].entries[0].player: no player has the id "A:_nobody"'
expect bad-world-step '{"steps":[{"say":"x"},{"world":{"system":{"version":7}}}]}' 'step 2: world: refused: system.version: expected a string'
# Steps that run but fail: the run goes on to its end, then status 1 names them.
expect refused-action '{"steps":[{"act":{"action":"signin"}}]}' '1 step failed (step 1)' 1
expect refused-actions '{"steps":[{"act":{"action":"signOut"}},{"act":{"action":"x"}},{"say":"y"},{"act":{"action":"advanceClock"}}]}' '2 steps failed (steps 2, 4)' 1

# A script's world files are read relative to the script's folder, and a missing one names the path
# tried; --world replaces a script's own world, and says so.
mkdir -p "$dir/sub"
printf '%s' '{"system": {"localeIdentifier": "fr_CA"}}' >"$dir/sub/w.json"
printf '%s' '{"world": "w.json", "steps": [{"call": "Unity_GetLocaleString"}, {"world": "w.json"}]}' >"$dir/sub/s.json"
printf '%s' '{"world": "nope.json", "steps": []}' >"$dir/sub/missing.json"
printf '%s' '{"steps": [{"say": "x"}, {"world": "nope.json"}]}' >"$dir/sub/missing-step.json"
printf '%s' '{"system": {"localeIdentifier": "de_DE"}}' >"$dir/other.json"
check() {  # name, expected status, expected output (standard output and error), command...
    local name=$1 status=$2 expected=$3
    shift 3
    out=$("$@" 2>&1)
    code=$?
    if [ "$code" -ne "$status" ] || [ "$out" != "$expected" ]; then
        printf 'FAIL %s: status %s, output:\n%s\n(expected status %s and:\n%s)\n' "$name" "$code" "$out" "$status" "$expected"
        fail=1
    else
        echo "ok   $name"
    fi
}
check relative-world 0 '> world w.json loaded
> Unity_GetLocaleString()
    = "fr_CA"
> world w.json loaded' bash -o pipefail -c 'cd "$1" && "$2" run sub/s.json | sed -n 1,4p' _ "$dir" "$host"
check missing-world 2 "qzhost: sub/missing.json: world: cannot read the world file nope.json (tried sub/nope.json)" \
    bash -o pipefail -c 'cd "$1" && "$2" run sub/missing.json' _ "$dir" "$host"
check missing-world-step 2 "
== x ==
qzhost: sub/missing-step.json: step 2: world: cannot read the world file nope.json (tried sub/nope.json)" \
    bash -o pipefail -c 'cd "$1" && "$2" run sub/missing-step.json' _ "$dir" "$host"
check world-option 0 "qzhost: --world $dir/other.json replaces the world of $dir/sub/s.json
> world $dir/other.json loaded
> Unity_GetLocaleString()
    = \"de_DE\"" bash -o pipefail -c '"$1" run "$2/sub/s.json" --world "$2/other.json" 2>&1 | sed -n 1,4p' _ "$host" "$dir"
check help 0 "usage: qzhost demo [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost run SCRIPT.json [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost functions [--library PATH]
       qzhost match [--invited] [--wait SECONDS] [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost identity-request --keys FOLDER [--base-url URL] [--world FILE] [--out FILE] [--library PATH]
       qzhost --help" "$host" --help
# `functions`: each function's declaration as the header gives it (one that spans lines there on one
# line here), and the callback types; exit 0 when the library has them all.
check functions 0 '  void QZRegisterRequestErrorCallback(RequestErrorCallback callback);
  AuthenticationData* QZGetAuthenticationData(void);
  void Unity_LoadEntriesForPlayerScope(int32_t hashCode, int64_t playerScope, int64_t timeScope, uint64_t rangeLocation, uint64_t rangeLength, const char* propertiesJoinToIdentifyLeaderboard);
  uint8_t QZSim_Act(const char* json);
  typedef void (*RequestErrorCallback)(int32_t hashCode, const char* request, const char* domain, int64_t code, const char* description);' \
    bash -o pipefail -c '"$1" functions | grep -E " (QZRegisterRequestErrorCallback|Unity_LoadEntriesForPlayerScope|QZGetAuthenticationData|QZSim_Act)\(|RequestErrorCallback\)"' _ "$host"
# A refused action whose name is a documented action's but for a slip: the line says which.
printf '%s' '{"steps":[{"act":{"action":"signin"}},{"act":{"action":"advanceclok","seconds":1}},{"act":{"action":"fly"}}]}' >"$dir/actions.json"
check near-action 1 '    = false (action: unknown action "signin"; did you mean "signIn"?)
    = false (action: unknown action "advanceclok"; did you mean "advanceClock"?)
    = false (action: unknown action "fly")
qzhost: '"$dir"'/actions.json: 3 steps failed (steps 1, 2, 3)' \
    bash -c '"$1" run "$2" 2>&1 | grep -E "^    = false|^qzhost:"; exit "${PIPESTATUS[0]}"' _ "$host" "$dir/actions.json"
check near-action-json 0 '{"didYouMean":"signIn","error":"action: unknown action \"signin\"","result":false,"step":1,"type":"acted"}' \
    bash -c '"$1" run "$2" --json 2>/dev/null | grep -m1 "\"acted\""' _ "$host" "$dir/actions.json"
# The whole output is read before its first line is taken: a pipe closed early would end the host
# with SIGPIPE while it writes the rest.
check near-command 2 'qzhost: unknown command "dmeo" (did you mean "demo"?)' bash -c 'out=$("$1" dmeo 2>&1); code=$?; printf "%s\n" "${out%%$'"'"'\n'"'"'*}"; exit "$code"' _ "$host"
check near-option 2 'qzhost: unknown option "--wrold" (did you mean "--world"?)' bash -c 'out=$("$1" demo --wrold w.json 2>&1); code=$?; printf "%s\n" "${out%%$'"'"'\n'"'"'*}"; exit "$code"' _ "$host"
check no-command 2 "usage: qzhost demo [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost run SCRIPT.json [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost functions [--library PATH]
       qzhost match [--invited] [--wait SECONDS] [--world FILE] [--json [--short] [--pretty]] [--library PATH]
       qzhost identity-request --keys FOLDER [--base-url URL] [--world FILE] [--out FILE] [--library PATH]
       qzhost --help" "$host"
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
