#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_calls (fuzz/corpus/fuzz_calls/). Each seed is a short, meaningful
game session in the target's encoding, so that fuzzing starts from initialised modules, loaded
leaderboards and entries instead of having to find them. Run it again after changing the encoding in
fuzz_calls.cpp: python3 fuzz/make-call-seeds.py"""
import os

# Step codes (first byte of a step, modulo 33) and argument encodings of fuzz_calls.cpp.
INIT_LP, DEINIT_LP, INIT_LB, DEINIT_LB, HANDLER = 0, 1, 2, 3, 4
PLAYER_JOIN, LOCAL_JOIN, GAME_PLAYER_ID, RESTRICTIONS, PHOTO, GETTERS = 5, 6, 7, 8, 9, 10
LOAD_LB, PREVIOUS, IMAGE, SUBMIT, SCOPE, PLAYERS, PUMP, RUN_PENDING, ACT = 11, 12, 13, 14, 16, 17, 18, 20, 21
CLOUD, LOGIN, NAMES, ACHIEVEMENT, PRESENT, ACCESS_POINT, CORE, DEV_BUILD, ARM = 22, 23, 24, 25, 26, 27, 28, 29, 30
FRIENDS = 31  # then: 0 status, 1 friends, 2 chosen friends (a text), 3 recent, 4 challengeable, 5 queries, 6 the page

# Calls a callback makes when armed (fuzz_calls.cpp reenter()).
DEINIT_LB_INSIDE, DEINIT_LP_INSIDE, PLAYER_JOIN_INSIDE = 0, 1, 5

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
FRIENDS_DENIED, FRIENDS_ASK_DENY, FRIENDS_RESTRICTED, SET_FRIENDS, V11_2, FAIL_FRIENDS = 36, 37, 38, 39, 40, 41

# The first byte: the world (3: sign-in through a view controller), and in its upper bits how often
# the host resets the plug-in and loads the world anew between steps (fuzz_calls.cpp hostBetweenSteps).
RESET_EVERY_3, RELOAD_EVERY_3 = 1 << 2, 1 << 5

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
    + [ACT, FAIL_FRIENDS, FRIENDS, 1, DEINIT_LP, PUMP, FRIENDS, 6, ACT, V11_2, FRIENDS, 0, FRIENDS, 5],
    "account-and-cloud": [0, DEV_BUILD, 1, LOGIN, 0] + small(0) + [1, LOGIN, 0] + small(1) + [0, PUMP, LOGIN, 1]
    + [LOGIN, 2, NAMES] + raw("A:_bob,,T:_cat") + [ACHIEVEMENT, 3] + raw("first_win") + [PUMP]
    + [CLOUD, 0] + raw("Cloud") + [CLOUD, 2] + small(5) + raw("coins") + [CLOUD, 3, 0] + raw("volume")
    + [CLOUD, 1] + raw("Ann") + raw("name") + [CLOUD, 6] + BAR + [ACT, CLOUD_CHANGE, CLOUD, 7] + raw("coins")
    + raw("coins") + raw("volume") + raw("x") + [PRESENT, 0, ACT, CLOSE_VIEW, CORE] + raw("Core"),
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
