#!/usr/bin/env bash
# qzhost match as the other game of a script on this machine: by automatch and by invitation, the
# script waits for the echo opponent to connect, sends reliable and unreliable messages, waits for
# each to come back, and leaves; the opponent's own timeline shows the same match from its side, and
# it ends with status 0 once the script's player has left. Without an opponent a wait fails the step
# (status 1), and qzhost match gives up after --wait seconds (status 1). Each run has a rendezvous
# folder of its own.
set -uo pipefail
build=$(cd "$1" && pwd)
host="$build/qzhost"
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$dir"' EXIT
export QZMACCORE_MATCH_RENDEZVOUS="$dir/rendezvous"
fail=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
        fail=1
    else
        echo "ok   $1"
    fi
}
# Ports and the folder differ from run to run.
tidy() { sed -e 's/port [0-9]*/port N/' -e "s#$dir#DIR#g" "$1"; }

cat >"$dir/automatch.json" <<'EOF'
{
  "world": {"localPlayer": {"gamePlayerID": "A:_ann"}, "matchmaking": {"otherGames": true}},
  "steps": [
    {"call": "Unity_InitialiseGameCenterMatches", "args": ["@matches", "@matchData", "|"]},
    {"call": "Unity_FindMatch", "args": [1, 2, 2, 0, 0, null, null, null]},
    {"waitFor": {"event": "MatchPlayerStateChanged", "payload": "A:_echo|1|0"}},
    {"call": "Unity_GetMatchPlayers"},
    {"call": "Unity_SendMatchData", "args": [{"text": "ping 1"}, true, null]},
    {"waitFor": {"matchData": "ping 1", "player": "A:_echo"}},
    {"call": "Unity_SendMatchData", "args": [{"text": "ping 2"}, false, ["A:_echo"]]},
    {"waitFor": {"matchData": "ping 2"}},
    {"call": "Unity_DisconnectMatch"}
  ]
}
EOF
"$host" match --wait 20 >"$dir/echo.out" 2>&1 &
echo_pid=$!
"$host" run "$dir/automatch.json" >"$dir/ann.out" 2>&1
check "automatch: the script's status" 0 "$?"
wait "$echo_pid"
check "automatch: the opponent's status" 0 "$?"
check "automatch: the script's timeline" '> world loaded
> Unity_InitialiseGameCenterMatches(@matches, @matchData, "|")
> Unity_FindMatch(1, 2, 2, 0, 0, null, null, null)
      mt  SetHashCode "1"
      log  [SimMatches] other games can find this one in DIR/rendezvous (port N).
> wait for {"event":"MatchPlayerStateChanged","payload":"A:_echo|1|0"}
      mt  SetHashCode "1"
      mt  FindMatch "1"
      mt  FindMatchCompleted "true"
      mt  MatchPlayerStateChanged "A:_echo|1|0"
    (met)
> Unity_GetMatchPlayers()
    = "A:_echo"
> Unity_SendMatchData(6 bytes "ping 1", true, null)
    = true
> wait for {"matchData":"ping 1","player":"A:_echo"}
      mt  data from "A:_echo" 6 bytes "ping 1"
    (met)
> Unity_SendMatchData(6 bytes "ping 2", false, ["A:_echo"])
    = true
> wait for {"matchData":"ping 2"}
      mt  data from "A:_echo" 6 bytes "ping 2"
    (met)
> Unity_DisconnectMatch()

== Summary ==
  calls: 6 (asynchronous requests: 1)
  events: 5
  messages: 0
  log lines: 1
  failures: 0 (completion events with "false" and refused actions)' "$(tidy "$dir/ann.out")"
check "automatch: the opponent's timeline" '> world loaded
> SetDevelopmentBuild(true)
> Unity_InitialiseGameCenterMatches(@matches, @matchData, "|")
      log  [GameCenterMatches] [Native] Unity_InitialiseGameCenterMatches - Listening for invitations.
> Unity_FindMatch(1, 2, 2, 0, 0, null, null, null)
      mt  SetHashCode "1"
      log  [SimMatches] other games can find this one in DIR/rendezvous (port N).
      mt  SetHashCode "1"
      log  [GameCenterMatches] [Native] findMatchForRequest - Match found; 1 players expected.
      mt  FindMatch "1"
      mt  FindMatchCompleted "true"
      log  [GameCenterMatches] [Native] match:player:didChangeConnectionState: - A:_ann is now 1; 0 players expected.
      mt  MatchPlayerStateChanged "A:_ann|1|0"
      mt  data from "A:_ann" 6 bytes "ping 1"
      mt  echoed 6 bytes
      mt  data from "A:_ann" 6 bytes "ping 2"
      mt  echoed 6 bytes
      log  [SimMatches] the other game'"'"'s player A:_ann left: it disconnected.
      log  [GameCenterMatches] [Native] match:player:didChangeConnectionState: - A:_ann is now 2; 0 players expected.
      mt  MatchPlayerStateChanged "A:_ann|2|0"

== Summary ==
  calls: 3 (asynchronous requests: 1)
  events: 6
  messages: 0
  log lines: 6
  failures: 0 (completion events with "false" and refused actions)' "$(tidy "$dir/echo.out")"

# An invitation: the script's player knows Echo as a friend and invites him; qzhost match --invited
# takes the first invitation.
cat >"$dir/invite.json" <<'EOF'
{
  "world": {"localPlayer": {"gamePlayerID": "A:_ann"}, "players": [{"gamePlayerID": "A:_echo", "displayName": "Echo"}],
            "friends": ["A:_echo"], "friendsAuthorization": {"status": "authorized"}, "matchmaking": {"otherGames": true}},
  "steps": [
    {"call": "Unity_InitialiseGameCenterLocalPlayer", "args": ["@localPlayer", "|"]},
    {"call": "Unity_LoadFriends", "args": [1], "pump": true},
    {"call": "Unity_InitialiseGameCenterMatches", "args": ["@matches", "@matchData", "|"]},
    {"call": "Unity_FindMatch", "args": [2, 2, 2, 0, 0, ["A:_echo"], "a game?", null], "pump": true},
    {"waitFor": {"event": "MatchPlayerStateChanged", "payload": "A:_echo|1|0"}},
    {"call": "Unity_SendMatchData", "args": [{"text": "hello"}, true, null]},
    {"waitFor": {"matchData": "hello", "player": "A:_echo"}},
    {"call": "Unity_DisconnectMatch"}
  ]
}
EOF
"$host" match --invited --wait 20 >"$dir/echo.out" 2>&1 &
echo_pid=$!
"$host" run "$dir/invite.json" >"$dir/ann.out" 2>&1
check "invitation: the script's status" 0 "$?"
wait "$echo_pid"
check "invitation: the opponent's status" 0 "$?"
check "invitation: the script's match" '> Unity_FindMatch(2, 2, 2, 0, 0, ["A:_echo"], "a game?", null)
      mt  SetHashCode "2"
      mt  SetHashCode "2"
      mt  FindMatch "1"
      mt  FindMatchCompleted "true"
    (pump: 1 completion ran)
> wait for {"event":"MatchPlayerStateChanged","payload":"A:_echo|1|0"}
      mt  MatchRecipientResponse "A:_echo|0"
      mt  MatchPlayerStateChanged "A:_echo|1|0"
    (met)
> Unity_SendMatchData(5 bytes "hello", true, null)
    = true
> wait for {"matchData":"hello","player":"A:_echo"}
      mt  data from "A:_echo" 5 bytes "hello"
    (met)
> Unity_DisconnectMatch()' "$(tidy "$dir/ann.out" | sed -n '/^> Unity_FindMatch/,/^> Unity_DisconnectMatch/p')"
check "invitation: the opponent's match" '      log  [GameCenterMatches] [Native] player:didAcceptInvite: - The invitation of A:_ann was accepted.
      mt  InvitationAccepted "A:_ann|Ann"
> Unity_MatchForInvite(2)
      mt  SetHashCode "2"
      mt  SetHashCode "2"
      log  [GameCenterMatches] [Native] matchForInvite - Match found; 1 players expected.
      mt  MatchForInvite "1"
      mt  MatchForInviteCompleted "true"
      log  [GameCenterMatches] [Native] match:player:didChangeConnectionState: - A:_ann is now 1; 0 players expected.
      mt  MatchPlayerStateChanged "A:_ann|1|0"
      mt  data from "A:_ann" 5 bytes "hello"
      mt  echoed 5 bytes' "$(tidy "$dir/echo.out" | sed -n '/didAcceptInvite/,/echoed/p')"

# Nobody to play: the wait fails its step, and the opponent gives up.
cat >"$dir/alone.json" <<'EOF'
{
  "world": {"localPlayer": {"gamePlayerID": "A:_ann"}, "matchmaking": {"otherGames": true}},
  "steps": [
    {"call": "Unity_InitialiseGameCenterMatches", "args": ["@matches", "@matchData", "|"]},
    {"call": "Unity_FindMatch", "args": [1, 2, 2, 0, 0, null, null, null]},
    {"waitFor": {"event": "MatchPlayerStateChanged"}, "timeout": 0.2}
  ]
}
EOF
"$host" run "$dir/alone.json" >"$dir/ann.out" 2>"$dir/ann.err"
check "alone: the script's status" 1 "$?"
check "alone: the wait" '> wait for {"event":"MatchPlayerStateChanged"}
    (not met within 0.2 s)' "$(grep -A1 '^> wait' "$dir/ann.out")"
check "alone: what qzhost says" "qzhost: $dir/alone.json: 1 step failed (step 3)" "$(cat "$dir/ann.err")"
"$host" match --invited --wait 0.2 >"$dir/echo.out" 2>&1
check "alone: the opponent's status" 1 "$?"
check "alone: the opponent's note" "    host: no match within 0.2 s" "$(grep 'host:' "$dir/echo.out")"
check "a bad step" "qzhost: $dir/alone.json: step 3: waitFor: unknown member \"payloads\" (did you mean \"payload\"?)" \
    "$(sed 's/"event": "MatchPlayerStateChanged"}/"event": "X", "payloads": "y"}/' "$dir/alone.json" >"$dir/bad.json";
       "$host" run "$dir/bad.json" 2>&1 >/dev/null | sed "s#bad.json#alone.json#")"

# The two-player sample's worlds for two editors meet each other: Zoe's game searches, Rival's (here
# qzhost match on the sample's other world) answers with an echo.
sample="$2/unity/Samples~/TwoPlayerMatch"
cat >"$dir/zoe.json" <<'EOF'
{
  "steps": [
    {"call": "Unity_InitialiseGameCenterMatches", "args": ["@matches", "@matchData", "|"]},
    {"call": "Unity_FindMatch", "args": [1, 2, 2, 0, 0, null, null, null]},
    {"waitFor": {"event": "MatchPlayerStateChanged", "payload": "A:_rival|1|0"}},
    {"call": "Unity_SendMatchData", "args": [{"text": "zoe"}, false, null]},
    {"waitFor": {"matchData": "zoe", "player": "A:_rival"}},
    {"call": "Unity_DisconnectMatch"}
  ]
}
EOF
"$host" match --wait 20 --world "$sample/TwoEditorsRivalWorld.json" >"$dir/rival.out" 2>&1 &
rival_pid=$!
"$host" run "$dir/zoe.json" --world "$sample/TwoEditorsZoeWorld.json" >"$dir/zoe.out" 2>&1
check "the sample's worlds: Zoe's status" 0 "$?"
wait "$rival_pid"
check "the sample's worlds: Rival's status" 0 "$?"
check "the sample's worlds: what Zoe's game hears" '      mt  MatchPlayerStateChanged "A:_rival|1|0"
      mt  data from "A:_rival" 3 bytes "zoe"' "$(grep -E '^ .*(MatchPlayerStateChanged|data from)' "$dir/zoe.out")"
check "the sample's worlds: what Rival's game hears" '      mt  MatchPlayerStateChanged "A:_zoe|1|0"
      mt  data from "A:_zoe" 3 bytes "zoe"
      mt  MatchPlayerStateChanged "A:_zoe|2|0"' "$(grep -E '^ .*(MatchPlayerStateChanged|data from)' "$dir/rival.out")"
exit $fail
