#!/usr/bin/env python3
"""Every call of the Apple backend that Apple's frameworks are documented or known to answer with an
exception goes through the guard (platform/apple/Guard.h): it must sit inside the parentheses of a
guarded(...) call, block included. Comments and string literals are not code.

    guards.py SOURCE_ROOT

The kinds of call below are found by their selectors. Each kind must still be found somewhere in the
backend: a kind that matches nothing means the backend or this list changed and the check no longer
sees those calls.
"""
import os
import re
import sys

KINDS = [
    ("the key-value store",
     r"\[\s*[\w.]+\s+(?:setString|setDouble|setLongLong|setBool|stringForKey|doubleForKey|longLongForKey|"
     r"boolForKey|removeObjectForKey):|\[\s*[\w.]+\s+synchronize\s*\]|\.dictionaryRepresentation\b"),
    ("presenting a view controller", r"\bpresentViewController\w*:"),
    ("a player-array initialiser", r"\binitWithPlayers:"),
    ("a collection builder", r"\b(?:addObject|setObject|insertObject|arrayWithObjects?|dictionaryWithObjects?(?:AndKeys)?|"
     r"dictionaryWithObject):|@\[|@\{"),
    ("a GameKit call with a completion", r"\b\w*(?:[Cc]ompletionHandler|[Hh]andler|IdentityVerificationSignature):\s*\^"),
    ("the old query's range", r"\.range\s*=(?!=)"),
    ("the access point's location", r"\.location\s*=(?!=)"),
    ("key-value observing", r"\bforKeyPath:"),
    # Their blocks are made by a helper, so the completion kind above does not see these calls.
    ("a match request's setters, a match's sends and its delegate",
     r"\brequest\.(?:minPlayers|maxPlayers|playerGroup|playerAttributes|recipients|inviteMessage|"
     r"defaultNumberOfPlayers|restrictToAutomatch|queueName|properties|recipientProperties|"
     r"recipientResponseHandler)\s*=(?!=)|"
     r"\bsendData\w*:|\.delegate\s*=(?!=)"),
    # The setter raises when the player's restrictions forbid the mode.
    ("the matchmaker view's mode and delegate", r"\.matchmakingMode\s*=(?!=)|\.matchmakerDelegate\s*=(?!=)"),
    ("a friend load", r"\[\s*\w+\s+(?:loadFriends\w*|loadRecentPlayersWithCompletionHandler|"
     r"loadChallengableFriendsWithCompletionHandler):"),
]
# The guard itself.
SKIPPED = {"platform/apple/Guard.h", "platform/apple/Guard.mm"}
GUARD = re.compile(r"\bguarded\s*\(")


def code_only(text):
    """The text with comments and the insides of string and character literals blanked, offsets kept."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def guarded_spans(code):
    """(start, end) of each guarded( ... ) call, parentheses matched."""
    spans = []
    for match in GUARD.finditer(code):
        depth, j = 0, match.end() - 1
        while j < len(code):
            if code[j] == "(":
                depth += 1
            elif code[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        spans.append((match.start(), j))
    return spans


def main():
    root = sys.argv[1]
    folder = os.path.join(root, "platform", "apple")
    files = sorted(name for name in os.listdir(folder) if name.endswith((".mm", ".h")))
    found = {kind: 0 for kind, _ in KINDS}
    failures, guarded_count = [], 0
    for name in files:
        relative = "platform/apple/" + name
        if relative in SKIPPED:
            continue
        with open(os.path.join(folder, name)) as f:
            code = code_only(f.read())
        spans = guarded_spans(code)
        for kind, pattern in KINDS:
            for match in re.finditer(pattern, code):
                found[kind] += 1
                line = code.count("\n", 0, match.start()) + 1
                if any(start <= match.start() < end for start, end in spans):
                    guarded_count += 1
                    continue
                site = "%s:%d: %s (%s)" % (relative, line, match.group(0).strip(), kind)
                failures.append(site)
    for kind, count in found.items():
        if count == 0:
            failures.append("no call of %s found in platform/apple: the check no longer sees them" % kind)
    for site in failures:
        print("FAIL " + site + " is called outside the guard")
    if failures:
        print("apple-check: calls that can raise are not all guarded (platform/apple/Guard.h)")
        return 1
    print("apple-check: %d calls that can raise go through the guard" % guarded_count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
