// The simulated platform's friends: the world facts and their refusals, the actions, what each call
// answers on each system and in each authorization state, and injected failures.

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "sim_support.h"

namespace {

using simtest::SimTest;

// Leaves out the system, the local player, the prompt and the challengeable friends, so the
// simulator's defaults for them apply. Only Bob has a team player ID, which the lookup by other
// IDs uses.
constexpr const char* kWorld = R"({
  "players": [ { "gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob" }, { "gamePlayerID": "A:_cat" },
               { "gamePlayerID": "A:_dan" } ],
  "friends": ["A:_bob", "A:_cat"],
  "friendsAuthorization": { "status": "authorized" },
  "recentPlayers": ["A:_dan"]
})";

// What a players completion received: the game player IDs in order, or "error CODE".
struct Answer {
    // Tells an empty answer from no answer: both leave ids empty and code 0.
    bool called = false;
    std::vector<std::string> ids;
    int64_t code = 0;
};

// The handler keeps a reference, so the Answer has to outlive the completion: pump before it goes
// out of scope. An error returns before the list is touched, as players need not hold a value
// then. IDs are appended, so an Answer used twice must be cleared in between.
platform::PlayersHandler recordInto(Answer& answer) {
    return [&answer](std::optional<std::vector<platform::PlayerPtr>> players, platform::ErrorPtr error) {
        answer.called = true;
        if (error) {
            answer.code = error->code();
            return;
        }
        for (const auto& player : *players) answer.ids.push_back(player->gamePlayerID().value_or("?"));
    };
}

class FriendsSimTest : public SimTest {
  protected:
    const char* initialWorld() const override { return kWorld; }
    platform::LocalPlayerPtr local() { return p().localPlayer(); }

    // Folds the result into one number: the status itself, or the error code negated, so a
    // signed-out player gives -6. The starting -1 means that no answer came, so don't use this
    // with an error whose code is 1.
    int64_t status() {
        int64_t answered = -1;
        local()->loadFriendsAuthorizationStatus(
            [&](int64_t value, platform::ErrorPtr error) { answered = error ? -error->code() : value; });
        pump();
        return answered;
    }
    // Without an argument it loads the whole list; with one, even an empty vector, it asks for
    // chosen friends. It pumps before returning because the handler refers to the local answer.
    Answer friends(std::optional<std::vector<std::string>> ids = std::nullopt) {
        Answer answer;
        if (ids) {
            local()->loadFriendsWithIdentifiers(*ids, recordInto(answer));
        } else {
            local()->loadFriends(recordInto(answer));
        }
        pump();
        return answer;
    }
};

TEST_F(FriendsSimTest, TheFactsAreReadAndShownInTheSnapshot) {
    auto snap = simtest::snapshot();
    EXPECT_EQ(snap["friendsAuthorization"],
              (nlohmann::json{
                  {"status", "authorized"}, {"prompt", "allow"}, {"promptShown", false}, {"prompts", 0}}));
    EXPECT_EQ(snap["recentPlayers"], nlohmann::json::array({"A:_dan"}));
    // Left out: every friend can be challenged.
    EXPECT_EQ(snap["challengeableFriends"], nlohmann::json::array({"A:_bob", "A:_cat"}));
    EXPECT_EQ(snap["system"]["friendListUsageDescription"], "See which of your friends play too.");

    // Loading replaces the whole world and doesn't merge with the old one: the authorized status
    // and Dan as a recent player are gone, and the defaults are back.
    load("{}");
    snap = simtest::snapshot();
    EXPECT_EQ(snap["friendsAuthorization"]["status"], "notDetermined");
    EXPECT_TRUE(snap["recentPlayers"].empty());
}

TEST_F(FriendsSimTest, MalformedFriendsFactsAndActionsAreRefusedNamingTheField) {
    // Each error starts with the path of the offending field, with an index for list items, as in
    // recentPlayers[0]. The texts are compared in full, so rewording a message means changing it
    // here too.
    const struct {
        const char* world;
        const char* error;
    } worlds[] = {
        {R"({"friendsAuthorization": {"status": "maybe"}})",
         "friendsAuthorization.status: expected \"notDetermined\", \"restricted\", \"denied\" or "
         "\"authorized\""},
        {R"({"friendsAuthorization": {"prompt": "later"}})",
         "friendsAuthorization.prompt: expected \"allow\", \"deny\" or \"wait\""},
        {R"({"friendsAuthorization": {"asked": true}})", "friendsAuthorization.asked: unknown field"},
        {R"({"recentPlayers": ["A:_zed"]})", "recentPlayers[0]: no player has the id \"A:_zed\""},
        {R"({"recentPlayers": ["A:_ann"]})",
         "recentPlayers[0]: the local player is not one of its own other players"},
        {R"({"players": [{"gamePlayerID": "A:_bob"}], "challengeableFriends": ["A:_bob"]})",
         "challengeableFriends[0]: \"A:_bob\" is not in friends: only a friend can be challenged"},
        {R"({"system": {"friendListUsageDescription": 4}})",
         "system.friendListUsageDescription: expected a string or null"},
    };
    for (const auto& c : worlds) {
        SCOPED_TRACE(c.world);
        EXPECT_FALSE(QZSim_LoadWorld(c.world));
        EXPECT_STREQ(QZSim_LastError(), c.error);
    }
    load(kWorld);
    // An action's fields are checked before the state it needs: answerFriendsPrompt without allow
    // reports the missing field, although no prompt is on screen either.
    const struct {
        const char* action;
        const char* error;
    } actions[] = {
        {R"({"action": "answerFriendsPrompt", "allow": true})",
         "action: no friends-list prompt is on screen (a friend-list load with the status notDetermined and "
         "the "
         "prompt \"wait\" shows one)"},
        {R"({"action": "answerFriendsPrompt"})", "allow: missing"},
        {R"({"action": "setFriendsAuthorization", "status": "gone"})",
         "status: expected \"notDetermined\", \"restricted\", \"denied\" or \"authorized\""},
        {R"({"action": "setFriends", "friends": ["A:_zed"]})", "friends[0]: no player has the id \"A:_zed\""},
    };
    // A refused action must change nothing. Each snapshot is compared with the one taken before
    // the loop, so even a partly applied action, such as a friends list emptied before its unknown
    // ID was found, would show.
    const auto before = simtest::snapshot();
    for (const auto& c : actions) {
        SCOPED_TRACE(c.action);
        EXPECT_FALSE(QZSim_Act(c.action));
        EXPECT_STREQ(QZSim_LastError(), c.error);
        EXPECT_EQ(simtest::snapshot(), before);
    }
}

TEST_F(FriendsSimTest, EachStatusGivesItsAnswerAndOnlyNotDeterminedAsks) {
    // The prompt setting counts only for notDetermined: authorized with "deny" still gives the
    // friends, and denied with "allow" still gives 102. An answered prompt is remembered as
    // authorized or denied.
    const struct {
        const char* status;
        const char* prompt;
        int64_t code;  // 0: the friends
        const char* statusAfter;
        int prompts;
    } cases[] = {
        {"authorized", "deny", 0, "authorized", 0},    {"notDetermined", "allow", 0, "authorized", 1},
        {"notDetermined", "deny", 102, "denied", 1},   {"denied", "allow", 102, "denied", 0},
        {"restricted", "allow", 101, "restricted", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.prompt);
        act(std::string(R"({"action": "setFriendsAuthorization", "status": ")") + c.status +
            R"(", "prompt": ")" + c.prompt + R"("})");
        const Answer answer = friends();
        ASSERT_TRUE(answer.called);
        EXPECT_EQ(c.code, answer.code);
        const std::vector<std::string> expected =
            c.code ? std::vector<std::string>{} : std::vector<std::string>{"A:_bob", "A:_cat"};
        EXPECT_EQ(expected, answer.ids);
        const auto snap = simtest::snapshot();
        EXPECT_EQ(c.statusAfter, snap["friendsAuthorization"]["status"]);
        EXPECT_EQ(c.prompts, snap["friendsAuthorization"]["prompts"].get<int>());
        // Starts the next case from the same world, so the prompt count is that case's own: the
        // two notDetermined cases in a row each expect 1, not 1 and then 2.
        load(kWorld);
    }
}

TEST_F(FriendsSimTest, ChosenFriendsAreFoundByAnyIdOnceAndStrangersAreLeftOut) {
    // Cat matches by gamePlayerID, Dan is a player but no friend, "x" is no one, and Bob matches
    // by his team player ID. A:_bob names him again and is skipped, which leaves Cat and Bob in
    // the order asked.
    EXPECT_EQ((std::vector<std::string>{"A:_cat", "A:_bob"}),
              friends({{"A:_cat", "A:_dan", "x", "T:_bob", "A:_bob"}}).ids);
    const Answer none = friends({{"x"}});
    EXPECT_TRUE(none.called);
    EXPECT_EQ(0, none.code);
    EXPECT_TRUE(none.ids.empty());
}

TEST_F(FriendsSimTest, TheFriendListCallsNeedMacOS113TheKeyAndASignedInPlayer) {
    // The worlds are all authorized, so each refusal comes from something else: the system
    // version, the missing usage description, the sign-out or an injected failure. Authorization
    // alone is not enough.
    const struct {
        const char* world;
        const char* action;
        int64_t code;
    } cases[] = {
        {R"({"system": {"version": "11.2"}, "friendsAuthorization": {"status": "authorized"}})", nullptr, 31},
        {R"({"system": {"friendListUsageDescription": null}, "friendsAuthorization": {"status": "authorized"}})",
         nullptr, 100},
        {R"({"friendsAuthorization": {"status": "authorized"}})", R"({"action": "signOut"})", 6},
        {R"({"friendsAuthorization": {"status": "authorized"}})",
         R"({"action": "failNext", "operation": "loadFriendsAuthorizationStatus",
             "error": {"domain": "GKErrorDomain", "code": 3}})",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        load(c.world);
        if (c.action) act(c.action);
        EXPECT_EQ(-c.code, status());
        // The injected failure names the status query and is meant for that operation alone, so
        // the two loads are left out. The other three conditions must refuse all three calls with
        // the same code.
        if (c.code != 3) {
            EXPECT_EQ(c.code, friends().code);
            EXPECT_EQ(c.code, friends({{"A:_ann"}}).code);
        }
    }
}

TEST_F(FriendsSimTest, AWaitingPromptHoldsTheLoadsUntilAnswered) {
    act(R"({"action": "setFriendsAuthorization", "status": "notDetermined", "prompt": "wait"})");
    Answer first, second;
    local()->loadFriends(recordInto(first));
    local()->loadFriendsWithIdentifiers({"A:_cat"}, recordInto(second));
    // Held loads are not pending completions; a pump at this point would deliver nothing.
    EXPECT_EQ(0, QZSim_PendingCount());
    // The status can't be changed behind an open prompt, as the waiting loads would be left
    // without the answer they are held for.
    EXPECT_FALSE(QZSim_Act(R"({"action": "setFriendsAuthorization", "status": "authorized"})"));
    EXPECT_STREQ("action: a friends-list prompt is on screen: answer it first (answerFriendsPrompt)",
                 QZSim_LastError());
    // The player signs out before answering: the loads answer as a signed-out player's.
    act(R"({"action": "signOut"})");
    // Answering moves both loads into the queue in the order they were made. Who is signed in is
    // judged at that late stage, so they fail with 6, yet the player's permission is recorded all
    // the same.
    act(R"({"action": "answerFriendsPrompt", "allow": true})");
    EXPECT_EQ(nlohmann::json::array({"loadFriends", "loadFriendsWithIdentifiers"}),
              simtest::snapshot()["pending"]);
    pump();
    EXPECT_EQ(6, first.code);
    EXPECT_EQ(6, second.code);
    EXPECT_EQ("authorized", simtest::snapshot()["friendsAuthorization"]["status"]);
}

TEST_F(FriendsSimTest, RecentPlayersAndChallengeableFriendsFollowTheirListsAndFail) {
    Answer recent, challengeable;
    local()->loadRecentPlayers(recordInto(recent));
    local()->loadChallengableFriends(recordInto(challengeable));
    pump();
    EXPECT_EQ(std::vector<std::string>{"A:_dan"}, recent.ids);
    EXPECT_EQ((std::vector<std::string>{"A:_bob", "A:_cat"}), challengeable.ids);

    // A friend who leaves is no longer challengeable either.
    load(
        R"({"players": [{"gamePlayerID": "A:_bob"}, {"gamePlayerID": "A:_cat"}], "friends": ["A:_bob", "A:_cat"],
             "challengeableFriends": ["A:_cat"]})");
    // Cat was the only challengeable friend, and leaving the friends removes her from that list as
    // well. The emptied list stays empty: it doesn't fall back to the default for an omitted list,
    // which would make Bob challengeable.
    act(R"({"action": "setFriends", "friends": ["A:_bob"]})");
    // Clears the earlier result; otherwise the old IDs and the old called flag would still be
    // there.
    challengeable = {};
    local()->loadChallengableFriends(recordInto(challengeable));
    pump();
    EXPECT_TRUE(challengeable.called);
    EXPECT_TRUE(challengeable.ids.empty());
    EXPECT_EQ(nlohmann::json::array({"A:_bob"}), simtest::snapshot()["friends"]);

    // Two failures for different operations can wait side by side, and each is used by its own
    // call. Both loads thus answer 3 from the same pump.
    for (const char* operation : {"loadRecentPlayers", "loadChallengableFriends"}) {
        act(std::string(R"({"action": "failNext", "operation": ")") + operation +
            R"(", "error": {"domain": "GKErrorDomain", "code": 3}})");
    }
    recent = {};
    challengeable = {};
    local()->loadRecentPlayers(recordInto(recent));
    local()->loadChallengableFriends(recordInto(challengeable));
    pump();
    EXPECT_EQ(3, recent.code);
    EXPECT_EQ(3, challengeable.code);
}

}  // namespace
