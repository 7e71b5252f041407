// Friends and other players through the exports: the friends-list authorization and its prompt, the
// lists' players in the registry (one registration per player, gone when they leave a list), the
// errors Game Center gives for each authorization state, the versions that have each call, a load
// outstanding across sign-out, and the dashboard's friends page.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "QZMacCore/ModuleState.h"
#include "localplayer_fixture.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

// Ann's friends are Bob and Cat; she played with Dan and Bob lately; only Cat can be challenged.
// Bob is on the leaderboard too.
constexpr const char* kFriendsWorld = R"({
  "system": { "version": "14.4.0" },
  "localPlayer": { "authenticated": false, "signIn": "silent", "gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann",
                   "playerID": "G:ann", "alias": "ann", "displayName": "Ann" },
  "players": [
    { "gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob", "playerID": "G:bob", "alias": "bob", "displayName": "Bob" },
    { "gamePlayerID": "A:_cat", "teamPlayerID": "T:_cat", "playerID": "G:cat", "alias": "cat", "displayName": "Cat" },
    { "gamePlayerID": "A:_dan", "teamPlayerID": "T:_dan", "playerID": "G:dan", "alias": "dan", "displayName": "Dan" } ],
  "friends": ["A:_bob", "A:_cat"],
  "friendsAuthorization": { "status": "notDetermined", "prompt": "allow" },
  "recentPlayers": ["A:_dan", "A:_bob"],
  "challengeableFriends": ["A:_cat"],
  "leaderboards": [ { "id": "high_score", "title": "High Score", "type": 0,
                      "entries": [ { "player": "A:_bob", "score": 300, "context": 0,
                                     "date": "2024-03-01T10:00:00Z", "formattedScore": "300" } ] } ]
})";

// Builds the error a case expects. The description goes under NSLocalizedDescription, so one
// object can serve both the expected log line and, through localizedDescription(), the expected
// text of the error callback.
platform::ErrorPtr gameKitError(int64_t code, const char* description) {
    return platform::makeError("GKErrorDomain", code, {{"NSLocalizedDescription", description}});
}

// The text comes from the C interface and belongs to the caller, hence the free. Parsing first
// builds an independent json value, so the result stays valid after the text is gone.
nlohmann::json snapshotOf() {
    char* text = QZSim_Snapshot();
    nlohmann::json parsed = nlohmann::json::parse(text);
    std::free(text);
    return parsed;
}

// A plain function because it is registered through a function pointer. It writes into the same
// timeline as the player events, so a test can check the order of the error against the
// completion. A refused load gives, for example, "error 11 LoadFriends GKErrorDomain 102 The
// player denied access to the friends list."
void recordError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                 const char* description) {
    Timeline::get().add("error " + std::to_string(hashCode) + " " + request + " " + domain + " " +
                        std::to_string(code) + " " + description);
}

// Gives each test the friends world and builders for the expected log lines. The exact wording of
// the module's messages is spelled out in the cases; only the shared tag and framing live here.
class FriendsTest : public LocalPlayerTest {
  protected:
    const char* initialWorld() const override { return kFriendsWorld; }

    static std::string friendsTag(const std::string& sentence) {
        return "[GameCenterFriends] [Native] " + sentence;
    }
    static std::string friendsError(const std::string& sentence) {
        return logErrorLine(friendsTag(sentence));
    }
    // The line that precedes the players of a successful load: loaded("loadFriends", 2) ends in
    // "loadFriends - Players loaded: 2." The count must equal the number of player events expected
    // after it, and it is present even when it is 0.
    static std::string loaded(const std::string& operation, int count) {
        return "log " + friendsTag(operation + " - Players loaded: " + std::to_string(count) + ".");
    }
    // Gives a registered player as "identifier|display name", such as "A:_cat|Cat". An identifier
    // the registry doesn't hold gives "<NULL>", which is how tests see that a player has left.
    static std::string join(const std::string& identifier) {
        return own(Unity_GetPlayerPropertiesJoin(identifier.c_str()));
    }

    // Sets the status from outside the game, as if changed in the system settings, without showing
    // a prompt. The status is spliced into the JSON unescaped, so pass one of the plain status
    // words.
    void setFriendsAuthorization(const std::string& status) {
        act(R"({"action": "setFriendsAuthorization", "status": ")" + status + R"("})");
    }
};

TEST_F(FriendsTest, AFirstLoadAsksThePlayerThenRegistersEachFriendUnderItsGamePlayerID) {
    signedIn();
    // Asking for the status must not prompt: it answers 0 while nothing is determined, and the
    // prompt count checked further down is 1, owed to LoadFriends alone.
    Unity_LoadFriendsAuthorizationStatus(1);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(1)", "lp SetHashCode(1)", "lp LoadFriendsAuthorizationStatus(0)",
                       "lp LoadFriendsAuthorizationStatusCompleted(true)"}),
              timeline());

    // Splits the two halves of a request. The hash code is announced inside the call and again,
    // from the pump, just before the results, so that the receiver knows which request they belong
    // to. timeline() hands over its lines and empties itself, so the second check starts at the
    // repeated code. A negative hash code must pass through unchanged.
    Unity_LoadFriends(-7);
    EXPECT_EQ(Strings{"lp SetHashCode(-7)"}, timeline());
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(-7)", loaded("loadFriends", 2), "lp LoadFriend(A:_bob|Bob)",
                       "lp LoadFriend(A:_cat|Cat)", "lp LoadFriendsCompleted(true)"}),
              timeline());
    const nlohmann::json access = snapshotOf()["friendsAuthorization"];
    EXPECT_EQ("authorized", access["status"]);
    EXPECT_EQ(1, access["prompts"]);

    // Friends are players of the registry like any other: their joins, photos and change events.
    EXPECT_EQ("A:_cat|Cat", join("A:_cat"));
    EXPECT_EQ(3, qz::RegisteredPlayerCount());  // Ann, Bob, Cat
    // The same query now answers 3, because allowing the prompt moved the status from
    // notDetermined to authorized.
    Unity_LoadFriendsAuthorizationStatus(2);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(2)", "lp SetHashCode(2)", "lp LoadFriendsAuthorizationStatus(3)",
                       "lp LoadFriendsAuthorizationStatusCompleted(true)"}),
              timeline());
}

TEST_F(FriendsTest, ChosenFriendsComeOnceInTheOrderAskedAndOthersAreLeftOut) {
    signedIn();
    // A team player ID names Cat too; Dan is no friend, "nobody" no player, the empty pieces no one.
    Unity_LoadFriendsWithIdentifiers(3, "T:_cat||A:_dan|nobody|A:_bob|A:_cat|");
    pump();
    // Cat comes before Bob because the request named her first, although the friends list has Bob
    // first. She was asked for by team player ID but is reported under her gamePlayerID, and her
    // second mention, A:_cat, adds nothing.
    EXPECT_EQ((Strings{"lp SetHashCode(3)", "lp SetHashCode(3)", loaded("loadFriendsWithIdentifiers", 2),
                       "lp LoadFriendWithIdentifiers(A:_cat|Cat)", "lp LoadFriendWithIdentifiers(A:_bob|Bob)",
                       "lp LoadFriendsWithIdentifiersCompleted(true)"}),
              timeline());
    // Naming only strangers is a success with no players, not an error: the count is 0 and the
    // completion still says true.
    Unity_LoadFriendsWithIdentifiers(4, "nobody");
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(4)", "lp SetHashCode(4)", loaded("loadFriendsWithIdentifiers", 0),
                       "lp LoadFriendsWithIdentifiersCompleted(true)"}),
              timeline());
    // Chosen friends add to what the list holds: Cat stays.
    EXPECT_EQ("A:_cat|Cat", join("A:_cat"));
}

TEST_F(FriendsTest, RecentPlayersAndChallengeableFriendsNeedNoAuthorization) {
    signedIn();
    setFriendsAuthorization("denied");
    // Both requests are outstanding before the pump, so codes 5 and 6 are announced first. Each
    // answer then repeats its own code ahead of its players, which keeps the two result sets
    // apart.
    Unity_LoadRecentPlayers(5);
    Unity_LoadChallengableFriends(6);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(5)", "lp SetHashCode(6)", "lp SetHashCode(5)",
                       loaded("loadRecentPlayers", 2), "lp LoadRecentPlayer(A:_dan|Dan)",
                       "lp LoadRecentPlayer(A:_bob|Bob)", "lp LoadRecentPlayersCompleted(true)",
                       "lp SetHashCode(6)", loaded("loadChallengableFriends", 1),
                       "lp LoadChallengableFriend(A:_cat|Cat)", "lp LoadChallengableFriendsCompleted(true)"}),
              timeline());
    // With the status denied both loads still succeed, and neither of them put the prompt on
    // screen.
    EXPECT_EQ(0, snapshotOf()["friendsAuthorization"]["prompts"]);
}

TEST_F(FriendsTest, ARequestThatCannotStartEndsAtOnceWithFalse) {
    // One refusal: prepare brings the module into the state, call makes the request, and expected
    // is everything that call may emit.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> call;
        Strings expected;
    };
    // In each case the hash code appears once, not twice, because the request ends inside the call
    // and there is no later delivery. The completion with false must still come, or the caller
    // would wait for an answer forever.
    const Case cases[] = {
        {"not initialised",
         [this] {
             initialise();
             Unity_DeinitialiseGameCenterLocalPlayer();
         },
         [] { Unity_LoadFriends(9); },
         {"lp SetHashCode(9)",
          friendsError("Unity_LoadFriends - GameCenterLocalPlayer is not initialised yet."),
          "lp LoadFriendsCompleted(false)"}},
        {"signed out",
         [this] { initialise(); },
         [] { Unity_LoadRecentPlayers(9); },
         {"lp SetHashCode(9)", friendsError("Unity_LoadRecentPlayers - Player is not authenticated to GC."),
          "lp LoadRecentPlayersCompleted(false)"}},
        {"status before 11.3",
         [this] {
             // The sign-in happens on 14.4 and the version drops afterwards, so the refusal shows
             // that the version is looked at when the call is made. 11.2.3 is just below the 11.3
             // limit.
             signedIn();
             setSystemVersion("11.2.3");
         },
         [] { Unity_LoadFriendsAuthorizationStatus(9); },
         {"lp SetHashCode(9)",
          friendsError("Unity_LoadFriendsAuthorizationStatus - The friends list needs macOS 11.3 or later."),
          "lp LoadFriendsAuthorizationStatusCompleted(false)"}},
        {"chosen friends before 11.3",
         [this] {
             // Like the status query, the chosen-friends call is refused for the version even
             // though its identifiers name a real friend.
             signedIn();
             setSystemVersion("11.0");
         },
         [] { Unity_LoadFriendsWithIdentifiers(9, "A:_bob"); },
         {"lp SetHashCode(9)",
          friendsError("Unity_LoadFriendsWithIdentifiers - The friends list needs macOS 11.3 or later."),
          "lp LoadFriendsWithIdentifiersCompleted(false)"}},
        {"no identifiers",
         [this] { signedIn(); },
         [] { Unity_LoadFriendsWithIdentifiers(9, nullptr); },
         {"lp SetHashCode(9)", friendsError("Unity_LoadFriendsWithIdentifiers - identifiersJoin is nil."),
          "lp LoadFriendsWithIdentifiersCompleted(false)"}},
        {"only separators",
         [this] { signedIn(); },
         [] { Unity_LoadFriendsWithIdentifiers(9, "||"); },
         {"lp SetHashCode(9)",
          friendsError("Unity_LoadFriendsWithIdentifiers - identifiersJoin names no player."),
          "lp LoadFriendsWithIdentifiersCompleted(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from fresh modules and a fresh world, as the states prepared
        // here, such as a deinitialised module or an old system version, would otherwise leak into
        // the next case.
        qz::ResetAllModules();
        SetDevelopmentBuild(1);
        loadWorld(kFriendsWorld);
        c.prepare();
        // Drops what the preparation logged, so the comparison below sees the lines of the call
        // alone.
        timeline();
        c.call();
        EXPECT_EQ(c.expected, timeline());
        // Nothing may be left queued: a completion arriving later would answer the same request a
        // second time.
        EXPECT_EQ(0, QZSim_PendingCount());
    }
}

TEST_F(FriendsTest, EachRefusalOfGameCenterIsLoggedWithItsErrorAndReachesTheErrorCallback) {
    // One refusal: the world that provokes it, the sentence the module logs, and the platform
    // error that must arrive with it.
    struct Case {
        const char* name;
        std::string world;
        std::string line;
        platform::ErrorPtr error;
    };
    // Makes a variant of the friends world by replacing the first occurrence of a piece of its
    // text. The piece must match the literal exactly, spaces included; if it isn't found, replace
    // throws std::out_of_range and the test fails instead of running on an unchanged world.
    auto with = [](const std::string& from, const std::string& to) {
        std::string world = kFriendsWorld;
        world.replace(world.find(from), from.size(), to);
        return world;
    };
    // Codes 100, 101 and 102 each get a sentence of their own. Code 3 has none, so its line is the
    // general "Operation finished with an error." and the cause shows only in the attached error.
    // The last world puts its failures entry in front of the friendsAuthorization key, which keeps
    // both as neighbours at the top level.
    const Case cases[] = {
        {"no usage description",
         with(R"("version": "14.4.0")", R"("version": "14.4.0", "friendListUsageDescription": null)"),
         "loadFriends - The game's Info.plist has no NSGKFriendListUsageDescription, so Game Center refuses "
         "the friends "
         "list.",
         gameKitError(100, "NSGKFriendListUsageDescription is missing from the game's Info.plist.")},
        {"restricted", with(R"("status": "notDetermined")", R"("status": "restricted")"),
         "loadFriends - Access to the friends list is restricted on this Mac.",
         gameKitError(101, "The system restricts access to the friends list.")},
        {"denied at the prompt", with(R"("prompt": "allow")", R"("prompt": "deny")"),
         "loadFriends - The player denied access to the friends list.",
         gameKitError(102, "The player denied access to the friends list.")},
        {"communication",
         with(R"("friendsAuthorization")",
              R"("failures": [{"operation": "loadFriends", "error": {"domain": "GKErrorDomain",
                                   "code": 3, "description": "The network is down."}}], "friendsAuthorization")"),
         "loadFriends - Operation finished with an error.", gameKitError(3, "The network is down.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz::ResetAllModules();
        SetDevelopmentBuild(1);
        loadWorld(c.world);
        signedIn();
        QZRegisterRequestErrorCallback(&recordError);
        Unity_LoadFriends(11);
        pump();
        // The order matters: the log line, then the error callback, then the completion with
        // false, so a game already knows the reason when the request ends. The callback is given
        // the request's name without the Unity_ prefix, and its code and text are taken from the
        // same error as the log line.
        EXPECT_EQ(
            (Strings{"lp SetHashCode(11)", "lp SetHashCode(11)", logErrorLine(friendsTag(c.line), c.error),
                     "error 11 LoadFriends GKErrorDomain " + std::to_string(c.error->code()) + " " +
                         c.error->localizedDescription(),
                     "lp LoadFriendsCompleted(false)"}),
            timeline());
        EXPECT_EQ(1, qz::RegisteredPlayerCount());  // Ann only
    }
    // The status query needs the key too.
    qz::ResetAllModules();
    SetDevelopmentBuild(1);
    // Reuses the first case's world, the one whose usage description is null. The sentence is the
    // same as for loadFriends; only the operation in front of it differs.
    loadWorld(cases[0].world);
    signedIn();
    Unity_LoadFriendsAuthorizationStatus(12);
    pump();
    EXPECT_EQ(
        (Strings{"lp SetHashCode(12)", "lp SetHashCode(12)",
                 logErrorLine(friendsTag("loadFriendsAuthorizationStatus - The game's Info.plist has no "
                                         "NSGKFriendListUsageDescription, so Game Center refuses the friends "
                                         "list."),
                              cases[0].error),
                 "lp LoadFriendsAuthorizationStatusCompleted(false)"}),
        timeline());
}

TEST_F(FriendsTest, AccessDeniedAfterItWasGrantedFailsAndTheRegistryKeepsWhatItHad) {
    signedIn();
    Unity_LoadFriends(1);
    pump();
    timeline();
    // Access is withdrawn after Bob and Cat were registered. The next load fails, and a failed
    // load must not count as an empty list: if it did, both would leave the registry and their
    // joins below would be "<NULL>".
    setFriendsAuthorization("denied");
    Unity_LoadFriends(2);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(2)", "lp SetHashCode(2)",
                       logErrorLine(friendsTag("loadFriends - The player denied access to the friends list."),
                                    gameKitError(102, "The player denied access to the friends list.")),
                       "lp LoadFriendsCompleted(false)"}),
              timeline());
    EXPECT_EQ("A:_bob|Bob", join("A:_bob"));
    EXPECT_EQ("A:_cat|Cat", join("A:_cat"));
}

TEST_F(FriendsTest, APromptLeftOpenHoldsEveryLoadUntilThePlayerAnswers) {
    // Replaces the fixture's world with one whose prompt stays open. The 17 is the length of the
    // text "prompt": "allow" with its quotes, colon and space. The position found in one copy fits
    // the other because both are made from the same literal.
    loadWorld(
        std::string(kFriendsWorld)
            .replace(std::string(kFriendsWorld).find(R"("prompt": "allow")"), 17, R"("prompt": "wait")"));
    signedIn();
    Unity_LoadFriends(1);
    Unity_LoadFriendsWithIdentifiers(2, "A:_cat");
    // While the prompt is open the loads are held and not queued, so the pump finds nothing to run
    // and the timeline has only the codes announced by the calls themselves.
    EXPECT_EQ(0, pump());
    EXPECT_EQ((Strings{"lp SetHashCode(1)", "lp SetHashCode(2)"}), timeline());
    nlohmann::json access = snapshotOf()["friendsAuthorization"];
    EXPECT_EQ(true, access["promptShown"]);
    EXPECT_EQ(1, access["prompts"]);  // one prompt for both loads

    // One answer releases both loads, and the pump then runs two completions in the order of the
    // requests. The second load needs no prompt of its own.
    act(R"({"action": "answerFriendsPrompt", "allow": true})");
    EXPECT_EQ(2, pump());
    EXPECT_EQ((Strings{"lp SetHashCode(1)", loaded("loadFriends", 2), "lp LoadFriend(A:_bob|Bob)",
                       "lp LoadFriend(A:_cat|Cat)", "lp LoadFriendsCompleted(true)", "lp SetHashCode(2)",
                       loaded("loadFriendsWithIdentifiers", 1), "lp LoadFriendWithIdentifiers(A:_cat|Cat)",
                       "lp LoadFriendsWithIdentifiersCompleted(true)"}),
              timeline());
    access = snapshotOf()["friendsAuthorization"];
    EXPECT_EQ("authorized", access["status"]);
    EXPECT_EQ(false, access["promptShown"]);
}

TEST_F(FriendsTest, AFriendOnALoadedLeaderboardIsOnePlayerAndHearsItsChanges) {
    signedIn();
    Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "|");
    Unity_LoadLeaderboards(1, "high_score");
    pump();
    std::string leaderboardJoin;
    // Picks the payload out of an event line: rfind at position 0 tests for the prefix, and the
    // substring leaves out the prefix and the closing bracket. "lb LoadLeaderboard(X)" gives X.
    for (const std::string& entry : timeline()) {
        const std::string prefix = "lb LoadLeaderboard(";
        if (entry.rfind(prefix, 0) == 0)
            leaderboardJoin = entry.substr(prefix.size(), entry.size() - prefix.size() - 1);
    }
    ASSERT_FALSE(leaderboardJoin.empty());
    // The entries and the friends are requested before a single pump, so both modules register Bob
    // from loads that overlap.
    Unity_LoadEntriesForPlayerScope(2, 0, 2, 1, 10, leaderboardJoin.c_str());
    Unity_LoadFriends(3);
    pump();
    std::string entryJoin;
    for (const std::string& entry : timeline()) {
        const std::string prefix = "lb LoadEntryForPlayerScope(";
        if (entry.rfind(prefix, 0) == 0)
            entryJoin = entry.substr(prefix.size(), entry.size() - prefix.size() - 1);
    }
    ASSERT_FALSE(entryJoin.empty());
    // One platform player, one registration for the friends list under its ID beside the entry's own.
    EXPECT_EQ(GameCenterLocalPlayer::findPlayer(entryJoin), GameCenterLocalPlayer::findPlayer("A:_bob"));
    // Compares pointers with the simulated world's own player, so the registry is shown to hold
    // that very object and not a copy.
    EXPECT_EQ(worldPlayer("A:_bob"), GameCenterLocalPlayer::findPlayer("A:_bob"));
    // Loading the friends again must replace the list's hold on its players, not add to it. The
    // count below would grow past 4 if each load registered them anew.
    Unity_LoadFriends(4);
    pump();
    timeline();
    EXPECT_EQ(4, qz::RegisteredPlayerCount());  // Ann, Bob, Cat and Bob's entry

    // A single change is announced once per registration, so Bob gives two events. Sorting removes
    // any dependence on the order in which registrations are notified, but the expected list then
    // relies on the entry's join sorting before "A:_bob".
    act(R"({"action": "changePlayer", "player": "A:_bob", "alias": "bobby", "displayName": "Bobby"})");
    Strings changes = timeline();
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ((Strings{"lp PlayerDidChange(" + entryJoin + ")", "lp PlayerDidChange(A:_bob)"}), changes);
    EXPECT_EQ("A:_bob|Bobby", join("A:_bob"));
}

TEST_F(FriendsTest, APlayerWhoLeavesAListLeavesTheRegistryUnlessAnotherListHoldsThem) {
    signedIn();
    // Bob is now held by two lists, friends and recent players, while Cat is held by friends and
    // Dan by recent players.
    Unity_LoadFriends(1);
    Unity_LoadRecentPlayers(2);
    pump();
    timeline();
    // A full load replaces what the friends list holds. Bob loses one of his two holds and stays,
    // Cat loses her only one and goes, and Dan gains a second hold without being counted twice.
    act(R"({"action": "setFriends", "friends": ["A:_dan"]})");
    Unity_LoadFriends(3);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(3)", "lp SetHashCode(3)", loaded("loadFriends", 1),
                       "lp LoadFriend(A:_dan|Dan)", "lp LoadFriendsCompleted(true)"}),
              timeline());
    // Bob is still a recent player; Cat was only a friend.
    EXPECT_EQ("A:_bob|Bob", join("A:_bob"));
    EXPECT_EQ("<NULL>", join("A:_cat"));
    EXPECT_EQ(3, qz::RegisteredPlayerCount());  // Ann, Bob, Dan
}

TEST_F(FriendsTest, ALoadOutstandingAcrossSignOutDeliversNoOne) {
    signedIn();
    Unity_LoadFriends(1);
    Unity_LoadRecentPlayers(2);
    // The sign-out comes while both loads are unanswered. Their completions were queued first, so
    // they end with false before the authentication handler reports the sign-out.
    act(R"({"action": "signOut"})");
    pump();
    const std::string gone = "The player it was asked for is no longer signed in; its players are dropped.";
    EXPECT_EQ(
        (Strings{"lp SetHashCode(1)", "lp SetHashCode(2)", "lp SetHashCode(1)",
                 friendsError("loadFriends - " + gone), "lp LoadFriendsCompleted(false)", "lp SetHashCode(2)",
                 friendsError("loadRecentPlayers - " + gone), "lp LoadRecentPlayersCompleted(false)",
                 line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());
    // Still the one registration there was after signing in: none of the players from the late
    // answers got in.
    EXPECT_EQ(1, qz::RegisteredPlayerCount());

    // Deinitialised meanwhile: the registry was emptied and stays so.
    act(R"({"action": "signIn"})");
    pump();
    Unity_LoadChallengableFriends(3);
    // Deinitialising doesn't cancel the load. Its answer still arrives in the pump, where it has
    // to notice that the module is gone, register no one and end the request with false.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    pump();
    EXPECT_EQ(
        (Strings{"lp SetHashCode(3)",
                 friendsError("loadChallengableFriends - GameCenterLocalPlayer was deinitialised while the "
                              "request was outstanding."),
                 "lp LoadChallengableFriendsCompleted(false)"}),
        timeline());
    // Without a registry the count is -1, which tells a deinitialised module from an initialised
    // one holding few players or none.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
}

TEST_F(FriendsTest, BeforeMacOS1014SixPlayersAreNamedByTheirPlayerID) {
    // The version is set before signing in, so the whole session runs on the old system. The
    // players are then reported as G:dan and G:bob, and joins have to be looked up under those
    // same names.
    setSystemVersion("10.14.0");
    signedIn();
    EXPECT_EQ(0, Unity_IsFriendsListAvailable());
    Unity_LoadRecentPlayers(1);
    pump();
    EXPECT_EQ((Strings{"lp SetHashCode(1)", "lp SetHashCode(1)", loaded("loadRecentPlayers", 2),
                       "lp LoadRecentPlayer(G:dan|Dan)", "lp LoadRecentPlayer(G:bob|Bob)",
                       "lp LoadRecentPlayersCompleted(true)"}),
              timeline());
    EXPECT_EQ("G:dan|Dan", join("G:dan"));
    // 11.3 itself counts as available, and the answer changes within the session without another
    // sign-in.
    setSystemVersion("11.3");
    EXPECT_EQ(1, Unity_IsFriendsListAvailable());
}

TEST_F(FriendsTest, TheFriendsPageOpensWhereTheSystemHasIt) {
    signedIn();
    struct Case {
        const char* version;
        Strings lines;
        const char* presentedBy;  // null: nothing on screen
    };
    // The three versions cover the three outcomes: 11.5 is refused with a logged error, 12.0 opens
    // the page through the dialog controller, and 26.0 opens it through the access point.
    const Case cases[] = {
        {"11.5",
         {logErrorLine(
             "Device is not on macOS 12 or greater so the GameCenter friends page can't be shown.")},
         nullptr},
        {"12.0", {"log GameCenter shown."}, "dialogController"},
        {"26.0", {"log GameCenter shown."}, "accessPoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        setSystemVersion(c.version);
        // The availability query must agree with what ShowFriends then does on the same version.
        EXPECT_EQ(c.presentedBy ? 1 : 0, Unity_IsFriendsPageAvailable());
        Unity_ShowFriends();
        EXPECT_EQ(c.lines, timeline());
        const nlohmann::json presented = snapshotOf()["presented"];
        if (!c.presentedBy) {
            EXPECT_TRUE(presented.empty());
            continue;
        }
        ASSERT_EQ(1u, presented.size());
        EXPECT_EQ(c.presentedBy, presented[0]["presentedBy"]);
        // Whichever route presents it, the page asked for is the same, so the view state is 5 on
        // both systems.
        EXPECT_EQ(5, presented[0]["viewState"]);
        // Closes the page so that the next version starts with an empty screen; the check for
        // exactly one presented view depends on it.
        act(R"({"action": "closeGameCenterView"})");
        EXPECT_EQ(Strings{"log GameCenter hidden."}, timeline());
    }
}

}  // namespace
}  // namespace qztest
