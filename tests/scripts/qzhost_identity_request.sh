#!/usr/bin/env bash
# qzhost identity-request writes a simulated sign-in's request as qzverify reads it, and qzverify
# verifies it: on the default world, a world whose sign-in waits for the player, and an older macOS
# whose request signs the legacy player ID. Without a keys folder it refuses, with status 2; without a
# signed request (no sign-in, a platform error), with status 1; what it says on standard error never
# holds the signature or salt.
set -uo pipefail
build=$(cd "$1" && pwd)
host="$build/qzhost"
verifier="$build/qzverify"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s:\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    else
        echo "ok   $1"
    fi
}

# The default world, the request written to a file, its keys in a folder named relative to here.
mkdir -p "$dir/keys"
cd "$dir"
"$host" identity-request --keys keys --out request.json 2>"$dir/said"
check "status" 0 "$?"
check "members" "playerID bundleID publicKeyURL signature salt timestamp" \
    "$(grep -o '^  "[A-Za-z]*"' request.json | tr -d ' "' | tr '\n' ' ' | sed 's/ $//')"
check "URL" "  \"publicKeyURL\": \"file://$(pwd -P)/keys/identity.cer\"," "$(grep publicKeyURL request.json)"
check "what qzhost says" "qzhost: identity-request: the request of T:_ann for com.example.game, signed at \
1709726400000 (the world's clock), is in request.json; a test server checks it with
  qzverify --bundle-id 'com.example.game' --trust-roots 'keys/authority.pem' --allow file:// \
--now 1709726400000 'request.json'" "$(cat "$dir/said")"
check "verified" "valid: the player ID T:_ann is verified" \
    "$("$verifier" --bundle-id com.example.game --trust-roots keys/authority.pem --allow file:// \
        --now 1709726400000 request.json 2>/dev/null)"
# The signature is the one over the documented bytes: another player ID is refused.
sed 's/"T:_ann"/"A:_ann"/' request.json >other.json
check "another player ID" "invalid: signature-invalid" \
    "$("$verifier" --bundle-id com.example.game --trust-roots keys/authority.pem --allow file:// \
        --now 1709726400000 other.json 2>/dev/null | cut -d: -f1-2)"

# Standard output; a sign-in that waits for the player's view, and the world's own clock.
cat >waiting.json <<'EOF'
{"now": "2025-05-01T08:00:00Z", "system": {"bundleIdentifier": "com.example.racer"},
 "localPlayer": {"authenticated": false, "signIn": "viewController", "teamPlayerID": "T:_zed"}}
EOF
"$host" identity-request --keys keys --world waiting.json >waiting-request.json 2>/dev/null
check "waiting sign-in" "valid: the player ID T:_zed is verified" \
    "$("$verifier" --bundle-id com.example.racer --trust-roots keys/authority.pem --allow file:// \
        --now 1746086400000 - <waiting-request.json 2>/dev/null)"

# Before macOS 10.15.5 the older request signs the legacy player ID, which the request names.
echo '{"system": {"version": "10.15.4"}}' >older.json
"$host" identity-request --keys keys --world older.json --out older-request.json 2>/dev/null
check "older macOS" "valid: the player ID G:ann is verified" \
    "$("$verifier" --bundle-id com.example.game --trust-roots keys/authority.pem --allow file:// \
        --now 1709726400000 older-request.json 2>/dev/null)"

# A served folder: the URL is the base URL's.
"$host" identity-request --keys keys --base-url http://127.0.0.1:8080/keys/ --out served.json 2>/dev/null
check "base URL" '  "publicKeyURL": "http://127.0.0.1:8080/keys/identity.cer",' "$(grep publicKeyURL served.json)"

# Bad input: no keys folder, a folder that is not there, an unknown option; nothing written.
for args in "" "--keys missing" "--keys keys --sign"; do
    # shellcheck disable=SC2086
    "$host" identity-request $args --out bad.json >/dev/null 2>"$dir/said"
    check "refused: ${args:-no options}" "2 no" "$? $([ -e bad.json ] && echo yes || echo no)"
done
check "refusal's reason" "qzhost: identity-request: unknown option --sign" "$(head -1 "$dir/said")"
# No signed request to write: status 1, the reason said, nothing written.
echo '{"localPlayer": {"authenticated": false, "signIn": "error"}}' >refused.json
echo '{"localPlayer": {"identityVerification": {"error": {"code": 3, "description": "No network."}}}}' >failing.json
for case in "refused:the world's local player did not sign in" \
    'failing:the platform answered with an error: Error Domain=GKErrorDomain Code=3 "No network." UserInfo={NSLocalizedDescription=No network.}'; do
    "$host" identity-request --keys keys --world "${case%%:*}.json" --out none.json >/dev/null 2>"$dir/said"
    check "no request: ${case%%:*}" "1 no qzhost: identity-request: ${case#*:}" \
        "$? $([ -e none.json ] && echo yes || echo no) $(cat "$dir/said")"
done

# What qzhost says never repeats the signature or the salt.
"$host" identity-request --keys keys --out request.json 2>"$dir/said"
signature=$(sed -n 's/^  "signature": "\(.*\)",$/\1/p' request.json)
salt=$(sed -n 's/^  "salt": "\(.*\)",$/\1/p' request.json)
check "a signature and salt written" "344 44" "${#signature} ${#salt}"
check "neither said" "0" "$(grep -c -F -e "$signature" -e "$salt" "$dir/said")"
exit $fail
