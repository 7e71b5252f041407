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
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_calls")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes(b & 0xFF for b in data))
