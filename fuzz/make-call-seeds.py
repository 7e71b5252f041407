#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_calls (fuzz/corpus/fuzz_calls/). Each seed is a short, meaningful
game session in the target's encoding, so that fuzzing starts from initialised modules, loaded
leaderboards and entries instead of having to find them. Run it again after changing the encoding in
fuzz_calls.cpp: python3 fuzz/make-call-seeds.py"""
import os

# Step codes (a step's first byte, modulo the number of steps: positions in kSteps of fuzz_calls.cpp)
# and argument encodings.
INIT_LP, DEINIT_LP, INIT_LB, DEINIT_LB, HANDLER = 0, 1, 2, 3, 4
PLAYER_JOIN, LOCAL_JOIN, GAME_PLAYER_ID, RESTRICTIONS, PHOTO, GETTERS = 5, 6, 7, 8, 9, 10
LOAD_LB, PREVIOUS, IMAGE, SUBMIT, SCOPE, PLAYERS, PUMP, RUN_PENDING, ACT = 11, 12, 13, 14, 16, 17, 18, 20, 21
CLOUD, LOGIN, NAMES, ACHIEVEMENT, PRESENT, ACCESS_POINT, CORE, DEV_BUILD, ARM = 22, 23, 24, 25, 26, 27, 28, 29, 30
ERROR_CALLBACK, BATCH_CALLBACK, CLOUD_LONG, REPORT_ACHIEVEMENT = 32, 33, 34, 35
# then: 0 achievements, 1 descriptions, 2 a description's image ("secret" when odd, else a text), 3 reset,
# 4 the image's pixel size, 5 the placeholder image
ACHIEVEMENTS = 36
# then: 0 status, 1 friends, 2 chosen friends (a text), 3 recent, 4 challengeable, 5 queries, 6 the page
FRIENDS = 37
# then: 0 initialise (callbacks when odd, a separator), 1 deinitialise, 2 fetch, 3 save (absent when
# 0 mod 4, length: -1 when 0 mod 5 else the next byte mod 64, a name), 4 load (a join met so far, taken
# when the next byte is odd, else a text), 5 delete (a name), 6 resolve (how many joins met so far,
# each by index, a text more when 0 mod 4, the length of the data mod 8)
SAVED_GAMES = 38
# then: 0 initialise (callbacks when odd, a separator), 1 deinitialise, 2 find (a text and a count of
# recipients mod 3, min and max mod 20, group, attributes, the recipients when odd, a message), 3 the
# match of the last invitation, 4 cancel, 5 players and expected count, 6 send (a recipient text, length:
# -1 when 0 mod 5 else the next byte mod 64, no bytes when 0 mod 4, reliable when odd, the recipient when
# odd, a count mod 2), 7 disconnect
MATCHES = 39

# Calls a callback makes when armed (fuzz_calls.cpp reenter()).
DEINIT_LB_INSIDE, DEINIT_LP_INSIDE, PLAYER_JOIN_INSIDE = 0, 1, 5
NO_BATCH_INSIDE, BATCH_INSIDE, NO_ERROR_CALLBACK_INSIDE = 10, 11, 12

NULL = [0]
BAR = [4]  # the text "|"
IDS = [5]  # "weekly_best|high_score"
GAME_PLAYER = [3]


def board(i):  # the i-th leaderboard join met so far
    return [1, i]


def entry(i):  # the i-th entry join met so far
    return [2, i]


def raw(text):
    data = text.encode()
    return [9, len(data)] + list(data)


def small(n):  # number() / number32(): a small value
    return [4, n]


def usmall(n):  # unsignedNumber(): a small value
    return [2, n]


# Actions by index in kActions.
SIGN_IN, SIGN_OUT, FAIL_SIGN_IN, COMPLETE_SIGN_IN = 0, 1, 2, 3
V10_15_4, V11, V14, CHANGE_ANN, CHANGE_BOB, CLOUD_CHANGE, CLOSE_VIEW = 6, 8, 9, 10, 11, 12, 13
ADVANCE_WEEKS = 15
FAIL_QUERY, FAIL_PLAYERS_QUERY, FAIL_SCORE = 25, 26, 27
FAIL_SCOPE, FAIL_ACHIEVEMENT = 18, 34
FAIL_LOAD_ACHIEVEMENTS, FAIL_DESCRIPTIONS, FAIL_RESET_ACHIEVEMENTS = 36, 37, 38
NO_ANSWER_ACHIEVEMENTS, REPORTED_ELSEWHERE, NO_ANSWER_DESCRIPTIONS = 39, 40, 41
FRIENDS_DENIED, FRIENDS_ASK_DENY, FRIENDS_RESTRICTED, SET_FRIENDS, V11_2, FAIL_FRIENDS = 42, 43, 44, 45, 46, 47
FAIL_RECENT = 48
SAVE_ON_IPAD, IPAD_OFFLINE, IPAD_ONLINE, ICLOUD_SIGNED_OUT, ICLOUD_NEARLY_FULL, FAIL_LOAD_DATA = 49, 50, 51, 52, 53, 54
# Bob invites the local player, the player picks Cat in Game Center, Bob sends "hi" unreliably, Bob
# leaves, every second unreliable message is lost and pairs swap.
INVITED_BY_BOB, REQUEST_CAT, BOB_SENDS, BOB_LEAVES, LOSSY = 55, 56, 57, 58, 59
ADVANCE_DAY = 14

# The first byte: the world (3: sign-in through a view controller), and in its upper bits how often
# the host resets the plug-in and loads the world anew between steps (fuzz_calls.cpp hostBetweenSteps).
RESET_EVERY_3, RELOAD_EVERY_3 = 1 << 2, 1 << 5



# The matches step's calls. The fuzzing world's opponents: Bob (echoes, connects 1 s after the match
# starts, sends "hi" 1 s after connecting, leaves after 30 s; the reliable limit is 16 bytes) and Cat
# (declines invitations). The world's clock moves only by a day or two weeks, so a connection comes
# with one advance and Bob's script and leaving with the next.
def match_init(callbacks=1):
    return [MATCHES, 0, callbacks] + BAR


def find(low, high, recipients=None, message=NULL):
    ids = raw(recipients) if recipients else NULL
    return [MATCHES, 2] + ids + [1 if recipients else 0] + small(low) + small(high) + [0, 0] \
        + [1 if recipients else 0] + message


def send(length, reliable, to=None):
    return [MATCHES, 6] + (raw(to) if to else NULL) + [1, length, 1, 1 if reliable else 0, 1 if to else 0, 1 if to else 0]


FOR_INVITE, CANCEL, MATCH_PLAYERS, DISCONNECT = [MATCHES, 3], [MATCHES, 4], [MATCHES, 5], [MATCHES, 7]

start = [INIT_LP, 1] + BAR + [INIT_LB, 1] + BAR + [HANDLER, 1, PUMP, LOAD_LB] + NULL + [PUMP]

seeds = {
    "reentrant": [0] + start
    + [ARM, 3, DEINIT_LB_INSIDE, SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [INIT_LB, 1] + BAR + [LOAD_LB] + NULL + [PUMP]
    + [ARM, 2, DEINIT_LP_INSIDE, SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [INIT_LP, 1] + BAR + [ARM, 1, PLAYER_JOIN_INSIDE, ACT, CHANGE_BOB, PLAYERS] + entry(1) + small(2) + board(0) + [PUMP],
    "road": [0] + start
    + [SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [PLAYERS] + entry(1) + small(2) + board(0) + [PUMP]
    + [SUBMIT, 0] + small(7) + usmall(0) + GAME_PLAYER + board(1) + [PUMP]
    + [SUBMIT, 1] + small(9) + usmall(3) + entry(0) + IDS + [PUMP]
    + [PREVIOUS] + board(1) + [PUMP, SCOPE] + small(0) + small(1) + usmall(1) + usmall(5) + board(2) + [PUMP]
    + [IMAGE] + board(0) + [PHOTO] + small(1) + GAME_PLAYER + [PUMP, GETTERS, PLAYER_JOIN] + entry(0)
    + [LOCAL_JOIN, GAME_PLAYER_ID, RESTRICTIONS, DEINIT_LB, DEINIT_LP, GETTERS],
    "older-system": [0, ACT, V10_15_4] + start
    + [SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [PLAYERS] + entry(0) + small(2) + board(1) + [PUMP]
    + [SUBMIT, 1] + small(3) + usmall(0) + GAME_PLAYER + IDS + [ACT, FAIL_QUERY]
    + [SCOPE] + small(1) + small(0) + usmall(1) + usmall(3) + board(0) + [PUMP, ACT, FAIL_SCORE]
    + [SUBMIT, 0] + small(3) + usmall(0) + GAME_PLAYER + board(0) + [PUMP, PREVIOUS] + board(0),
    "out-of-order": [0] + start
    + [SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0)
    + [SCOPE] + small(1) + small(2) + usmall(1) + usmall(10) + board(0)
    + [LOAD_LB] + IDS + [DEINIT_LB, RUN_PENDING, 2, RUN_PENDING, 0, INIT_LB, 1] + raw("::")
    + [ACT, SIGN_OUT, RUN_PENDING, 0, ACT, ADVANCE_WEEKS, PUMP, ACT, SIGN_IN, PUMP, LOAD_LB] + NULL + [PUMP],
    "view-controller": [3, INIT_LP, 1] + BAR + [HANDLER, 1, PUMP, ACT, COMPLETE_SIGN_IN, PUMP]
    + [GAME_PLAYER_ID, LOCAL_JOIN, ACT, CHANGE_ANN, ACT, FAIL_SIGN_IN, PUMP, ACT, SIGN_IN, PUMP, PRESENT, 1]
    + [ACT, CLOSE_VIEW, ACCESS_POINT, 0] + small(1) + [1, ACCESS_POINT, 4],
    "friends": [0] + start
    + [FRIENDS, 0, PUMP, FRIENDS, 1, PUMP, FRIENDS, 2] + raw("T:_bob|A:_cat|nobody") + [PUMP]
    + [FRIENDS, 3, FRIENDS, 4, ACT, SIGN_OUT, PUMP, ACT, SIGN_IN, PUMP, ACT, FRIENDS_DENIED, FRIENDS, 1, PUMP]
    + [ACT, SET_FRIENDS, ACT, FRIENDS_ASK_DENY, FRIENDS, 1, FRIENDS, 4, PUMP, PLAYER_JOIN] + raw("A:_cat")
    + [ACT, FRIENDS_RESTRICTED, FRIENDS, 0, PUMP, ACT, FAIL_RECENT, FRIENDS, 3, PUMP]
    + [ACT, FAIL_FRIENDS, FRIENDS, 1, DEINIT_LP, PUMP, FRIENDS, 6, ACT, V11_2, FRIENDS, 0, FRIENDS, 5],
    # Every achievement request, answered, failed with its error reported, and left unanswered.
    "achievements": [0] + start + [ERROR_CALLBACK, 1]
    + [ACHIEVEMENTS, 0, PUMP, ACHIEVEMENTS, 1, PUMP, ACHIEVEMENTS, 2, 1, PUMP, ACHIEVEMENTS, 4]
    + [ACHIEVEMENTS, 5, 0, ACHIEVEMENTS, 5, 1, ACHIEVEMENTS, 2, 0] + raw("nobody") + [PUMP]
    + [ACT, REPORTED_ELSEWHERE, ACHIEVEMENTS, 0, PUMP, ACT, FAIL_LOAD_ACHIEVEMENTS, ACHIEVEMENTS, 0, PUMP]
    + [ACT, FAIL_DESCRIPTIONS, ACHIEVEMENTS, 1, PUMP, ACT, NO_ANSWER_ACHIEVEMENTS, ACHIEVEMENTS, 0, PUMP]
    + [ACT, NO_ANSWER_DESCRIPTIONS, ACHIEVEMENTS, 1, PUMP, ACT, FAIL_RESET_ACHIEVEMENTS, ACHIEVEMENTS, 3, PUMP]
    + [ACHIEVEMENTS, 3, PUMP, ACHIEVEMENTS, 0, PUMP],
    # A save and a fetch; another device's save, fetched and loaded; a conflict with the other device
    # resolved and the resolution's version loaded while loading fails; a delete; iCloud nearly full and
    # signed out; a fetch after deinitialising. Joins by index in the order met.
    "saved-games": [0] + start + [ERROR_CALLBACK, 1, SAVED_GAMES, 0, 1] + BAR
    + [SAVED_GAMES, 3, 1, 1, 10] + raw("slot") + [PUMP, SAVED_GAMES, 2, PUMP]
    + [ACT, SAVE_ON_IPAD, PUMP, SAVED_GAMES, 2, PUMP, SAVED_GAMES, 4, 3, 1, PUMP]
    + [ACT, IPAD_OFFLINE, ACT, SAVE_ON_IPAD, SAVED_GAMES, 3, 1, 1, 4] + raw("slot") + [PUMP, ACT, IPAD_ONLINE, PUMP]
    + [SAVED_GAMES, 6, 2, 5, 6, 1, 5, PUMP]
    + [ACT, FAIL_LOAD_DATA, SAVED_GAMES, 4, 7, 1, PUMP, SAVED_GAMES, 5] + raw("slot") + [PUMP]
    + [ACT, ICLOUD_NEARLY_FULL, SAVED_GAMES, 3, 1, 1, 20] + raw("big") + [PUMP]
    + [ACT, ICLOUD_SIGNED_OUT, SAVED_GAMES, 2, PUMP, SAVED_GAMES, 1, SAVED_GAMES, 2, PUMP],
    "account-and-cloud": [0, DEV_BUILD, 1, LOGIN, 0] + small(0) + [1, LOGIN, 0] + small(1) + [0, PUMP, LOGIN, 1]
    + [LOGIN, 2, NAMES] + raw("A:_bob,,T:_cat") + [ACHIEVEMENT, 3] + raw("first_win") + [PUMP]
    + [CLOUD, 0] + raw("Cloud") + [CLOUD, 2] + small(5) + raw("coins") + [CLOUD, 3, 0] + raw("volume")
    + [CLOUD, 1] + raw("Ann") + raw("name") + [CLOUD, 6] + BAR + [ACT, CLOUD_CHANGE, CLOUD, 7] + raw("coins")
    + raw("coins") + raw("volume") + raw("x") + [PRESENT, 0, ACT, CLOSE_VIEW, CORE] + raw("Core"),
    # The opt-in callbacks registered and unregistered between loads and from inside a batch, a failed
    # load's error, the 64-bit store calls and an achievement reported as a request.
    "callbacks": [0] + start
    + [BATCH_CALLBACK, 1, SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [ARM, 0, NO_BATCH_INSIDE, PLAYERS] + entry(1) + small(2) + board(0)
    + [SCOPE] + small(1) + small(2) + usmall(1) + usmall(10) + board(1) + [PUMP]
    + [ERROR_CALLBACK, 1, ACT, FAIL_SCOPE, SCOPE] + small(0) + small(2) + usmall(1) + usmall(10) + board(0) + [PUMP]
    + [ARM, 0, NO_ERROR_CALLBACK_INSIDE, ACT, FAIL_SCOPE, BATCH_CALLBACK, 1, SCOPE] + small(0) + small(2) + usmall(1)
    + usmall(10) + board(0) + [PUMP, ERROR_CALLBACK, 1, BATCH_CALLBACK, 0]
    + [CLOUD, 0] + raw("Cloud") + [CLOUD_LONG, 1, 3] + [0] * 8 + raw("coins") + [CLOUD_LONG, 0] + raw("coins")
    + [REPORT_ACHIEVEMENT] + raw("first_win") + [3, ACT, FAIL_ACHIEVEMENT, REPORT_ACHIEVEMENT] + raw("first_win")
    + [3, PUMP, ERROR_CALLBACK, 0],
    # A match found, not ready until Bob connects: sends before, to all and to Bob after, at the limit and
    # over it, unreliable ones lost and reordered, Bob's own message and script, Bob leaving, a send after.
    "match-road": [0, ERROR_CALLBACK, 1] + match_init() + find(2, 2) + [PUMP] + MATCH_PLAYERS + send(3, True)
    + [ACT, ADVANCE_DAY, PUMP] + MATCH_PLAYERS + send(3, True) + send(16, True) + send(17, True)
    + send(5, False, "A:_bob") + send(4, True, "A:_cat") + [MATCHES, 6] + NULL + [0] + [1, 1, 0, 0] + [PUMP]
    + [ACT, LOSSY] + send(1, False) + send(2, False) + send(3, False) + send(4, False) + [PUMP]
    + [ACT, BOB_SENDS, PUMP, ACT, ADVANCE_DAY, PUMP] + MATCH_PLAYERS + send(2, True) + [PUMP]
    + DISCONNECT + send(2, True) + MATCH_PLAYERS + [MATCHES, 1],
    # Searches that cannot end, a second search while one runs, cancel before and after an answer,
    # a find by a module never initialised, and a deinitialise during a search.
    "match-cancel": [0, ERROR_CALLBACK, 1] + find(2, 2) + match_init() + find(3, 3) + find(2, 2) + [PUMP]
    + CANCEL + [PUMP] + find(2, 2) + CANCEL + CANCEL + [PUMP] + find(2, 2) + [PUMP] + CANCEL + [PUMP]
    + DISCONNECT + find(0, 19) + [PUMP] + find(5, 1) + [PUMP] + find(3, 3) + [MATCHES, 1, PUMP]
    + match_init(0) + find(2, 2) + [PUMP],
    # Invitations: Bob's accepted and joined, Cat invited and declining, the player's pick in Game
    # Center answered with a find for it, an invitation with no module to hear it.
    "match-invitations": [0, ERROR_CALLBACK, 1] + match_init() + FOR_INVITE + [PUMP, ACT, INVITED_BY_BOB, PUMP]
    + FOR_INVITE + [PUMP] + MATCH_PLAYERS + [ACT, ADVANCE_DAY, PUMP] + send(6, True) + [PUMP] + DISCONNECT
    + [ACT, REQUEST_CAT, PUMP] + find(2, 2, "A:_cat", raw("play?")) + [PUMP, ACT, ADVANCE_DAY, PUMP] + MATCH_PLAYERS
    + find(2, 4, "A:_cat|A:_bob") + [PUMP] + find(2, 2, "A:_nobody") + [PUMP, MATCHES, 1, ACT, INVITED_BY_BOB, PUMP]
    + FOR_INVITE + [PUMP],
    # Signing out during a match and during a search; queued completions run out of order.
    "match-sign-out": [0, ERROR_CALLBACK, 1] + match_init() + find(2, 2) + [PUMP, ACT, ADVANCE_DAY, PUMP]
    + [ACT, SIGN_OUT, PUMP] + MATCH_PLAYERS + send(3, True) + [ACT, SIGN_IN, PUMP] + find(2, 2)
    + [ACT, SIGN_OUT, PUMP, ACT, SIGN_IN] + find(2, 2) + [ACT, ADVANCE_DAY, RUN_PENDING, 1, RUN_PENDING, 0]
    + send(2, False) + [PUMP],
    # A match across resets and world loads: its channel is cut off and the next initialise starts anew.
    "match-reset": [RESET_EVERY_3 | RELOAD_EVERY_3 * 2] + match_init() + find(2, 2) + [PUMP, ACT, ADVANCE_DAY]
    + MATCH_PLAYERS + send(3, True) + match_init() + find(2, 2) + [ACT, ADVANCE_DAY, PUMP] + send(3, False)
    + match_init() + FOR_INVITE + [ACT, INVITED_BY_BOB] + FOR_INVITE + [PUMP],
    # A verification outstanding when the plug-in is reset, then one made after it, in one pump.
    "reset-while-verifying": [RESET_EVERY_3, LOGIN, 0] + small(0) + [0, GETTERS, GETTERS, LOGIN, 0] + small(0)
    + [0, PUMP, LOGIN, 1],
    # A verification outstanding when the world is loaded anew.
    "reload-while-verifying": [RELOAD_EVERY_3, LOGIN, 0] + small(0) + [0, GETTERS, GETTERS, LOGIN, 1, PUMP],
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_calls")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes(b & 0xFF for b in data))
