// The matchmaker beyond a plain find, through the exports against the simulated world: the request's
// later properties by system version, invited recipients' answers, adding players to a match,
// finishing, activity, the matchmaker view (found, cancelled, failed, its mode), the best host and
// a rematch.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "platform/Error.h"
#include "support/MatchLines.h"
#include "support/RequestErrors.h"
#include "support/Timeline.h"

namespace {

using Strings = std::vector<std::string>;
using json = nlohmann::json;

using qztest::MatchLines;

// Bob connects after a second; Cat after two, and she does not play again; Dan waits in the ranked
// queue; Eve is for invitations only and declines.
std::string world(const std::string& version, const std::string& extra = "") {
    // The text is joined from raw strings, with the version placed inside its own quotes. The
    // extra text lands after the opponents array, still inside the matchmaking object, so it must
    // begin with a comma, as in , "bestHost": "A:_cat". Otherwise the result is not JSON.
    return R"({
  "now": "2024-03-06T12:00:00Z",
  "system": { "version": ")" +
           version + R"(" },
  "localPlayer": { "gamePlayerID": "A:_ann", "displayName": "Ann" },
  "players": [ { "gamePlayerID": "A:_bob", "displayName": "Bob" }, { "gamePlayerID": "A:_cat", "displayName": "Cat" },
               { "gamePlayerID": "A:_dan", "displayName": "Dan" }, { "gamePlayerID": "A:_eve", "displayName": "Eve" } ],
  "recentPlayers": ["A:_bob", "A:_cat", "A:_dan", "A:_eve"],
  "matchmaking": {
    "queues": ["com.example.ranked"],
    "activity": { "all": 12, "groups": { "5": 3 } },
    "opponents": [
      { "player": "A:_bob", "connectAfter": 1 },
      { "player": "A:_cat", "connectAfter": 2, "rematch": false },
      { "player": "A:_dan", "connectAfter": 1, "queue": "com.example.ranked" },
      { "player": "A:_eve", "automatch": false, "invitation": "decline", "connectAfter": 3 } ])" +
           extra + R"( }
})";
}

// The tests here look at events only, so match data is dropped; the matches module is still given
// a data callback.
void matchData(const char*, const uint8_t*, int64_t) {}

using qztest::gkError;
using qztest::onRequestError;
using qztest::requestErrors;

// These three are errors of the platform, each with the code and text the simulated world is
// expected to give. The text is compared through the timeline, and the tests also compare the code
// through requestErrors().
const platform::ErrorPtr kInvalid =
    gkError(13, "The requested operation could not be completed because the match request is invalid.");
const platform::ErrorPtr kCancelled = gkError(2, "The requested operation has been cancelled or disabled by the user.");
const platform::ErrorPtr kNotConnected =
    gkError(28, "The requested operation could not be completed because the match is not connected.");

// Each test starts with a signed-in Ann, the matches module running and an empty timeline. A
// request is made with find(), show() or an export, pump() or advance() brings its answer, and
// timeline() hands over the lines recorded since it was last called. Calling timeline() as a bare
// statement therefore throws away lines a test does not care about.
class MatchmakerTest : public qztest::PluginTest, protected MatchLines {
  protected:
    void SetUp() override {
        qztest::PluginTest::SetUp();
        // 14.2.0 is the system on which each request property tested here is available. A test
        // that needs another system or world calls start() again.
        start("14.2.0");
    }
    // Builds everything from nothing, so it may be called several times in one test. The order
    // matters: the plug-in is reset before the new world is loaded, the player signs in before
    // recent players are loaded, and the matches module comes last. The closing timeline() keeps
    // the start-up lines out of the test's first comparison.
    void start(const std::string& version, const std::string& extra = "") {
        QZSim_ResetPlugin();
        loadWorld(world(version, extra));
        requestErrors().clear();
        QZRegisterRequestErrorCallback(&onRequestError);
        SetDevelopmentBuild(1);
        // The game has met the players it invites.
        Unity_InitialiseGameCenterLocalPlayer([](const char*, const char*) {}, "|");
        // Eve and the others can be named as recipients only once the plug-in knows them; an ID it
        // has not met, such as A:_zed below, is answered with "Player not found".
        Unity_LoadRecentPlayers(99);
        pump();
        Unity_InitialiseGameCenterMatches(&matchEvent, &matchData, "|");
        timeline();
    }
    // Only makes the call. A refusal by the plug-in is in the timeline at once, while the
    // platform's answer needs a pump(). Without recipients the export gets a null array and a
    // count of 0.
    void find(int32_t hashCode, int64_t minPlayers, int64_t maxPlayers, const char* requestJSON = nullptr,
              std::vector<const char*> recipients = {}) {
        Unity_FindMatch(hashCode, minPlayers, maxPlayers, 0, 0, recipients.empty() ? nullptr : recipients.data(),
                        static_cast<int32_t>(recipients.size()), nullptr, requestJSON);
    }
    // The minimum is fixed at 2 players. Mode -1 leaves the view's own mode alone, and 0 to 3 are
    // set on the view. The mode comes early in this helper but is the export's last argument.
    void show(int32_t hashCode, int64_t mode, const char* requestJSON = nullptr, std::vector<const char*> recipients = {},
              int64_t maxPlayers = 3) {
        Unity_ShowMatchmaker(hashCode, 2, maxPlayers, 0, 0, recipients.empty() ? nullptr : recipients.data(),
                             static_cast<int32_t>(recipients.size()), nullptr, requestJSON, mode);
    }
    // Moves the world's clock and then delivers what fell due. Times add up over calls: advance(1)
    // followed by advance(2) reaches an opponent whose connectAfter is 3.
    void advance(double seconds) {
        act(R"({"action":"advanceClock","seconds":)" + std::to_string(seconds) + "}");
        pump();
    }
    // The world's own state as JSON, to check what the platform was really asked and not just what
    // the plug-in reported. The text belongs to the caller and must be released with free(); the
    // parsed value keeps no pointer into it.
    json snapshot() {
        char* text = QZSim_Snapshot();
        json parsed = json::parse(text);
        std::free(text);
        return parsed;
    }
    // An action the world refuses, and why.
    std::string refused(const std::string& action) {
        // An action that is unexpectedly accepted gives the word "accepted", so the comparison
        // with the expected reason fails with a readable message.
        if (QZSim_Act(action.c_str())) return "accepted";
        return QZSim_LastError();
    }
    // A match with Bob, connected (a two-player automatch).
    void matchWithBob() {
        // With a maximum of 2 there is one place beside Ann, and Bob is the first opponent open to
        // automatch. He connects after 1 second, so the expected count is back at 0 when the
        // helper returns, and its own lines are cleared.
        find(1, 2, 2);
        pump();
        advance(1);
        ASSERT_EQ(0, Unity_GetMatchExpectedPlayerCount());
        timeline();
    }
    // One state change leaves two lines: the log line and the event. The last number is how many
    // players are still awaited after the change, so stateEvents("A:_cat", 1, 0) carries
    // "A:_cat|1|0". In these tests state 1 is connected and 2 is disconnected.
    static Strings stateEvents(const std::string& id, int s, int expected) {
        return {state(id, s, expected),
                m("MatchPlayerStateChanged", id + "|" + std::to_string(s) + "|" + std::to_string(expected))};
    }
    // The lines of a successful answer. It starts by repeating the request's hash code, since
    // other requests may have set theirs in the meantime. The event with the count of expected
    // players comes before the one ending in Completed.
    static Strings found(int32_t hashCode, const std::string& call, const std::string& event, int expected) {
        return {m("SetHashCode", std::to_string(hashCode)),
                log(call + " - Match found; " + std::to_string(expected) + " players expected."),
                m(event, std::to_string(expected)), m(event + "Completed", "true")};
    }
};

// Lets the tests write a long expectation as a sum of pieces. The left side is taken by value, so
// the pieces themselves are never changed.
Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Uses each of the later properties at once, and its properties mix a number, a text, an array and
// a boolean to show that value types survive the trip to the platform. The default of 3 lies
// within the 2 to 4 players the test asks for.
constexpr const char* kLaterRequest =
    R"({"defaultNumberOfPlayers":3,"restrictToAutomatch":true,"queueName":"com.example.ranked",)"
    R"("properties":{"skill":12,"mode":"duel","weights":[0.5,true]},"recipientProperties":{"A:_eve":{"role":"host"}}})";

// ---- The request's later properties -------------------------------------------------------------

TEST_F(MatchmakerTest, TheRequestsLaterPropertiesReachThePlatformOnlyOnSystemsThatHaveThem) {
    struct Row {
        const char* version;
        bool restricts, rules;
    };
    // The versions stand on both sides of each limit: 10.14.6 and 10.15.0 for restrictToAutomatch,
    // 14.1.0 and 14.2.0 for the queue and the two kinds of properties.
    const Row rows[] = {{"10.14.6", false, false}, {"10.15.0", true, false}, {"14.1.0", true, false}, {"14.2.0", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        start(row.version);
        find(3, 2, 4, kLaterRequest);
        // An ignored property costs one log line, not the request. On 10.14.6 both lines are
        // expected, on 10.15.0 and 14.1.0 only the second, and on 14.2.0 just the hash code.
        Strings expected{m("SetHashCode", "3")};
        if (!row.restricts)
            expected.push_back(log("Unity_FindMatch - restrictToAutomatch came with macOS 10.15: ignored."));
        if (!row.rules)
            expected.push_back(
                log("Unity_FindMatch - queueName, properties and recipientProperties came with macOS 14.2: ignored."));
        // Compared before pump(), so these are the lines of the call itself; the match is found
        // later.
        EXPECT_EQ(expected, timeline());
        const json request = snapshot()["matchmaking"]["lastRequest"];
        EXPECT_EQ(3, request["defaultNumberOfPlayers"]);
        EXPECT_EQ(row.restricts, request["restrictToAutomatch"]);
        if (row.rules) {
            EXPECT_EQ("com.example.ranked", request["queueName"]);
            EXPECT_EQ(json::parse(R"({"skill":12,"mode":"duel","weights":[0.5,true]})"), request["properties"]);
            // The request text keys recipient properties by player ID, whereas the platform's
            // request holds a list with one entry per recipient, which is the shape the snapshot
            // shows.
            EXPECT_EQ(json::parse(R"([{"player":"A:_eve","properties":{"role":"host"}}])"), request["recipientProperties"]);
        } else {
            // The members are present with null or an empty list even when they were not set. They
            // have to be, because operator[] on a const json object requires the key to exist.
            EXPECT_EQ(nullptr, request["queueName"]);
            EXPECT_EQ(nullptr, request["properties"]);
            EXPECT_EQ(json::array(), request["recipientProperties"]);
        }
        // With the queue only Dan is found (he waits there); without it Bob, Cat (and never Dan).
        pump();
        const json match = snapshot()["matchmaking"]["match"];
        // Stops the test here if no match was made, since the loop below needs the match's
        // players.
        ASSERT_TRUE(match.is_object());
        Strings players;
        for (const json& player : match["players"]) players.push_back(player["player"]);
        // The minimum of 2 is enough for a match, so the maximum of 4 need not be reached: Ann
        // with Dan makes 2, Ann with Bob and Cat makes 3. Eve is left out because she is not open
        // to automatch. The inner parentheses keep the comma in the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(row.rules ? Strings{"A:_dan"} : (Strings{"A:_bob", "A:_cat"}), players);
        Unity_DeinitialiseGameCenterMatches();
    }
}

TEST_F(MatchmakerTest, AQueueTheGameDoesNotHaveOrCannotBeNamedAnswersRequestInvalid) {
    for (const char* queue : {"com.example.casual", "com.example ranked", ""}) {
        SCOPED_TRACE(queue);
        const std::string text = std::string(R"({"queueName":")") + queue + "\"}";
        find(4, 2, 2, text.c_str());
        pump();
        // The second SetHashCode and the name findMatchForRequest show that the plug-in passed the
        // queue name on and the platform turned it down. A refusal by the plug-in would name
        // Unity_FindMatch and send the hash code once.
        EXPECT_EQ((Strings{m("SetHashCode", "4"), m("SetHashCode", "4"),
                           err("findMatchForRequest - Operation finished with an error.", kInvalid),
                           m("FindMatchCompleted", "false")}),
                  timeline());
    }
    // One error per queue name: timeline() does not empty this list, only start() does.
    ASSERT_EQ(3u, requestErrors().size());
    EXPECT_EQ(13, requestErrors()[2].code);
}

TEST_F(MatchmakerTest, ABadRequestTextIsRefusedBeforeAnythingStarts) {
    struct Row {
        const char* text;
        std::string why;
    };
    // Each row breaks one rule. 17 and -1 sit just outside the allowed 0 to 16, and a null is
    // refused even inside properties. The last row is well formed but names a player the plug-in
    // has not met.
    const Row rows[] = {
        {"not json", "requestJSON is not a JSON object."},
        {"[1]", "requestJSON is not a JSON object."},
        {R"({"minPlayers":2})", "requestJSON has a member this plug-in does not know: minPlayers."},
        {R"({"defaultNumberOfPlayers":17})", "requestJSON defaultNumberOfPlayers is not a number of players from 0 to 16."},
        {R"({"defaultNumberOfPlayers":-1})", "requestJSON defaultNumberOfPlayers is not a number of players from 0 to 16."},
        {R"({"restrictToAutomatch":1})", "requestJSON restrictToAutomatch is not true or false."},
        {R"({"queueName":7})", "requestJSON queueName is not a text."},
        {R"({"properties":[1]})",
         "requestJSON properties is not an object of texts, numbers, booleans, arrays and objects."},
        {R"({"properties":{"a":null}})",
         "requestJSON properties is not an object of texts, numbers, booleans, arrays and objects."},
        {R"({"recipientProperties":[]})", "requestJSON recipientProperties is not an object keyed by player ID."},
        {R"({"recipientProperties":{"A:_bob":3}})",
         "requestJSON recipientProperties of A:_bob is not an object of properties."},
        {R"({"recipientProperties":{"A:_zed":{}}})", "Player not found with identifier:A:_zed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        find(5, 2, 2, row.text);
        pump();
        // The hash code appears once and the error names the export, so the refusal was made
        // inside the call. The pump() before it shows that no late answer follows.
        EXPECT_EQ((Strings{m("SetHashCode", "5"), err("Unity_FindMatch - " + row.why), m("FindMatchCompleted", "false")}),
                  timeline());
    }
    // Nested past what a property list takes.
    std::string deep = R"({"properties":)";
    // Twenty objects are opened inside properties, and with the outermost one that makes 21
    // closing braces. Each value is of an allowed type, so depth alone causes the refusal, and it
    // gets the same message as a wrong type.
    for (int i = 0; i < 20; ++i) deep += R"({"a":)";
    deep += "1" + std::string(21, '}');
    find(6, 2, 2, deep.c_str());
    EXPECT_EQ((Strings{m("SetHashCode", "6"),
                       err("Unity_FindMatch - requestJSON properties is not an object of texts, numbers, booleans, "
                           "arrays and objects."),
                       m("FindMatchCompleted", "false")}),
              timeline());
    // Twelve rows and the deep one make 13. Index 0 is the text that is not JSON, with code 3;
    // index 11 is the unknown player, with code 4.
    ASSERT_EQ(13u, requestErrors().size());
    EXPECT_EQ(3, requestErrors()[0].code);
    EXPECT_EQ(4, requestErrors()[11].code);
    // Nothing was asked of the matchmaker.
    EXPECT_EQ(nullptr, snapshot()["matchmaking"]["lastRequest"]);
}

// ---- Invited recipients' answers ------------------------------------------------------------------

TEST_F(MatchmakerTest, InvitedRecipientsAnswersArriveBeforeTheirStateChanges) {
    // Bob accepts and connects after 1 second; Eve declines after 3, which is why the clock moves
    // by 1 and then by 2.
    find(7, 2, 2, nullptr, {"A:_bob", "A:_eve"});
    pump();
    advance(1);
    advance(2);
    // Answer 0 is an acceptance and leads to state 1; answer 1 is a refusal and leads to state 2.
    // The expected count falls from 2 to 1 with Bob and to 0 with Eve, so a player who declines is
    // no longer awaited.
    const Strings expected = Strings{m("SetHashCode", "7")} + found(7, "findMatchForRequest", "FindMatch", 2) +
                             Strings{log("recipientResponseHandler - A:_bob answered 0."),
                                     m("MatchRecipientResponse", "A:_bob|0")} +
                             stateEvents("A:_bob", 1, 1) +
                             Strings{log("recipientResponseHandler - A:_eve answered 1."),
                                     m("MatchRecipientResponse", "A:_eve|1")} +
                             stateEvents("A:_eve", 2, 0);
    EXPECT_EQ(expected, timeline());
}

// The game adds a player from inside an answer's event: the match's players move meanwhile.
TEST_F(MatchmakerTest, PlayersAddedFromInsideAnAnswerDoNotDisturbTheAnsweringPlayersConnection) {
    // The event callback is a plain function pointer, so the lambda can capture nothing and the
    // flag has to be static. It is set back by hand because a static keeps its value if the test
    // is run again in the same process.
    static bool added;
    added = false;
    // The module is stopped and started again to replace the event callback that start()
    // installed.
    Unity_DeinitialiseGameCenterMatches();
    Unity_InitialiseGameCenterMatches(
        [](const char* name, const char* payload) {
            matchEvent(name, payload);
            // Only the first answer adds players. The flag is raised before the call, so an answer
            // arriving during it could not start another add.
            if (std::string(name) != "MatchRecipientResponse" || added) return;
            added = true;
            Unity_AddPlayersToMatch(9, 2, 4, 0, 0, nullptr, 0, nullptr, nullptr);
        },
        &matchData, "|");
    timeline();
    find(8, 2, 2, nullptr, {"A:_bob"});
    pump();
    advance(1);
    pump();
    advance(2);
    // SetHashCode 9 stands between Bob's answer and his connection because the add runs inside the
    // answer's event. Bob's state change already says 1 player expected: that is Cat, counted as
    // soon as she is added. She connects 2 seconds later and brings the count to 0.
    const Strings expected =
        Strings{m("SetHashCode", "8")} + found(8, "findMatchForRequest", "FindMatch", 1) +
        Strings{log("recipientResponseHandler - A:_bob answered 0."), m("MatchRecipientResponse", "A:_bob|0"),
                m("SetHashCode", "9")} +
        stateEvents("A:_bob", 1, 1) +
        Strings{m("SetHashCode", "9"), log("addPlayersToMatch - Players added; 1 players expected."),
                m("AddPlayersToMatch", "1"), m("AddPlayersToMatchCompleted", "true")} +
        stateEvents("A:_cat", 1, 0);
    EXPECT_EQ(expected, timeline());
}

// ---- Adding players, finishing --------------------------------------------------------------------

TEST_F(MatchmakerTest, AddingPlayersFillsTheMatchUntilNoneIsExpectedAndAWaitingAddCanBeCancelled) {
    matchWithBob();
    // Three players at most, with Ann and Bob already there, leaves one place, which Cat takes.
    Unity_AddPlayersToMatch(8, 2, 3, 0, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ((Strings{m("SetHashCode", "8")}), timeline());
    // The new player counts as expected straight after the call, before the add has been answered.
    // Code that waits for 0 must therefore read the count again after an add.
    EXPECT_EQ(1, Unity_GetMatchExpectedPlayerCount());
    pump();
    advance(2);
    EXPECT_EQ((Strings{m("SetHashCode", "8"), log("addPlayersToMatch - Players added; 1 players expected."),
                       m("AddPlayersToMatch", "1"), m("AddPlayersToMatchCompleted", "true")} +
               stateEvents("A:_cat", 1, 0)),
              timeline());
    EXPECT_EQ("A:_bob|A:_cat", qztest::own(Unity_GetMatchPlayers()));

    // A recipient already in the match is refused by the platform.
    const char* const bob[] = {"A:_bob"};
    // The plug-in does not check this itself: the hash code comes twice and the error names
    // addPlayersToMatch, so the answer is the platform's.
    Unity_AddPlayersToMatch(9, 2, 3, 0, 0, bob, 1, nullptr, nullptr);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "9"), m("SetHashCode", "9"),
                       err("addPlayersToMatch - Operation finished with an error.",
                           gkError(8, "The requested operation could not be completed because the player is not in "
                                      "the match.")),
                       m("AddPlayersToMatchCompleted", "false")}),
              timeline());

    // Nobody is left for automatch: the add waits, and one request runs at a time.
    Unity_AddPlayersToMatch(10, 2, 4, 0, 0, nullptr, 0, nullptr, nullptr);
    // This pump() brings no answer, so the add is still open when the rematch is tried.
    pump();
    Unity_Rematch(11);
    Unity_CancelMatchmaking();
    pump();
    // The refused rematch ends with its own false and does not touch the waiting add. The
    // cancelled add then repeats hash code 10, without which its failure would seem to belong to
    // 11, the last code sent.
    EXPECT_EQ((Strings{m("SetHashCode", "10"), m("SetHashCode", "11"), err("Unity_Rematch - Matchmaking is already under way."),
                       m("RematchCompleted", "false"), log("Unity_CancelMatchmaking - Cancelling matchmaking."),
                       m("SetHashCode", "10"), err("addPlayersToMatch - Operation finished with an error.", kCancelled),
                       m("AddPlayersToMatchCompleted", "false")}),
              timeline());
    EXPECT_EQ(10, requestErrors().back().hashCode);
    EXPECT_EQ("AddPlayersToMatch", requestErrors().back().request);
    EXPECT_EQ(2, requestErrors().back().code);

    // Matchmaking for the match stays open until it is finished explicitly, even after adds have
    // succeeded, failed or been cancelled.
    EXPECT_EQ(false, snapshot()["matchmaking"]["match"]["finished"]);
    Unity_FinishMatchmaking();
    EXPECT_EQ(true, snapshot()["matchmaking"]["match"]["finished"]);
    Unity_DisconnectMatch();
    timeline();
    Unity_FinishMatchmaking();
    // Finishing without a match is only logged: no error and no Completed event, since this call
    // carries no hash code.
    EXPECT_EQ((Strings{log("Unity_FinishMatchmaking - There is no match in progress.")}), timeline());
}

TEST_F(MatchmakerTest, AddingPlayersWithoutAMatchOrModuleIsRefused) {
    // The first add has the module but no match and gets code 4. The second, after the module is
    // stopped, gets code 1. Its events still reach the callback, so the game is not left waiting
    // for an answer.
    Unity_AddPlayersToMatch(1, 2, 3, 0, 0, nullptr, 0, nullptr, nullptr);
    Unity_FinishMatchmaking();
    Unity_DeinitialiseGameCenterMatches();
    timeline();
    Unity_AddPlayersToMatch(2, 2, 3, 0, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ((Strings{m("SetHashCode", "2"), err("Unity_AddPlayersToMatch - GameCenterMatches is not initialised yet."),
                       m("AddPlayersToMatchCompleted", "false")}),
              timeline());
    // Entry 1 already belongs to the second add, so finishing without a match reported no request
    // error in between.
    EXPECT_EQ(1, requestErrors()[0].hashCode);
    EXPECT_EQ(4, requestErrors()[0].code);
    EXPECT_EQ(1, requestErrors()[1].code);
}

// ---- Activity and the allowed maximum ---------------------------------------------------------------

TEST_F(MatchmakerTest, ActivityIsTheWorldsCountForAllGroupsOrOneAndFailsSignedOut) {
    // Queries may overlap, unlike match requests. -1 asks for all groups and gives 12, group 5
    // gives 3, and group 7, which the world does not list, gives 0 and not an error. -2 is refused
    // inside the call, so its failure comes before the answers to the three queries made earlier.
    Unity_QueryMatchActivity(1, -1);
    Unity_QueryMatchActivity(2, 5);
    Unity_QueryMatchActivity(3, 7);
    Unity_QueryMatchActivity(4, -2);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "1"), m("SetHashCode", "2"), m("SetHashCode", "3"), m("SetHashCode", "4"),
                       err("Unity_QueryMatchActivity - playerGroup is a group, or -1 for all of them."),
                       m("QueryMatchActivityCompleted", "false"), m("SetHashCode", "1"),
                       log("queryActivity - 12 match requests in the last minute."), m("QueryMatchActivity", "12"),
                       m("QueryMatchActivityCompleted", "true"), m("SetHashCode", "2"),
                       log("queryPlayerGroupActivity - 3 match requests in the last minute."), m("QueryMatchActivity", "3"),
                       m("QueryMatchActivityCompleted", "true"), m("SetHashCode", "3"),
                       log("queryPlayerGroupActivity - 0 match requests in the last minute."), m("QueryMatchActivity", "0"),
                       m("QueryMatchActivityCompleted", "true")}),
              timeline());
    act(R"({"action":"signOut"})");
    pump();
    timeline();
    Unity_QueryMatchActivity(5, -1);
    pump();
    const platform::ErrorPtr signedOut = gkError(
        6, "The requested operation could not be completed because local player has not been authenticated.");
    // Being signed out is noticed by the platform here, not by the plug-in: the failure comes with
    // the answer, after a second hash code, and has the platform's code 6.
    EXPECT_EQ((Strings{m("SetHashCode", "5"), m("SetHashCode", "5"),
                       err("queryActivity - Operation finished with an error.", signedOut),
                       m("QueryMatchActivityCompleted", "false")}),
              timeline());
    EXPECT_EQ(6, requestErrors().back().code);
}

// Needs no fixture, as the limit depends on neither a world nor a signed-in player. Types 0 to 2
// are known; 3 and -1 check the values just outside, which give -1.
TEST(MatchmakerLimits, EveryMatchTypeAllowsSixteenPlayersAndOtherTypesNone) {
    EXPECT_EQ(16, Unity_GetMaxPlayersAllowedForMatch(0));
    EXPECT_EQ(16, Unity_GetMaxPlayersAllowedForMatch(1));
    EXPECT_EQ(16, Unity_GetMaxPlayersAllowedForMatch(2));
    EXPECT_EQ(-1, Unity_GetMaxPlayersAllowedForMatch(3));
    EXPECT_EQ(-1, Unity_GetMaxPlayersAllowedForMatch(-1));
}

// ---- The matchmaker view --------------------------------------------------------------------------

TEST_F(MatchmakerTest, TheMatchmakerViewFindsAMatchOfTheDefaultNumberOfPlayersAndIsDismissed) {
    // The default of 2 decides the size of the match, not the maximum of 4: Ann needs one more
    // player, so Bob is found and Cat is not.
    show(1, -1, R"({"defaultNumberOfPlayers":2})", {}, 4);
    EXPECT_EQ((Strings{m("SetHashCode", "1"), log("Unity_ShowMatchmaker - The matchmaker view is shown.")}), timeline());
    const json presented = snapshot()["presented"];
    ASSERT_EQ(1u, presented.size());
    EXPECT_EQ("matchmaker", presented[0]["view"]);
    EXPECT_EQ("dialogController", presented[0]["presentedBy"]);
    EXPECT_EQ(2, snapshot()["matchmaking"]["lastRequest"]["defaultNumberOfPlayers"]);

    // A second one, or a find, waits for this one.
    show(2, -1);
    find(3, 2, 2);
    // Both are refused inside their calls, each under its own hash code, and the view on screen
    // stays usable.
    EXPECT_EQ((Strings{m("SetHashCode", "2"), err("Unity_ShowMatchmaker - Matchmaking is already under way."),
                       m("ShowMatchmakerCompleted", "false"), m("SetHashCode", "3"),
                       err("Unity_FindMatch - Matchmaking is already under way."), m("FindMatchCompleted", "false")}),
              timeline());

    act(R"({"action":"matchmakerFindMatch"})");
    // The view goes away as soon as it has found the match, before Bob has connected.
    EXPECT_EQ(json::array(), snapshot()["presented"]);
    advance(1);
    // The answer belongs to request 1 again, although 2 and 3 have sent their hash codes since.
    EXPECT_EQ(found(1, "matchmakerViewController", "ShowMatchmaker", 1) + stateEvents("A:_bob", 1, 0), timeline());
    EXPECT_EQ("A:_bob", qztest::own(Unity_GetMatchPlayers()));
    EXPECT_EQ("action: no matchmaker view is on screen", refused(R"({"action":"matchmakerCancel"})"));
}

TEST_F(MatchmakerTest, TheMatchmakerViewCancelledOrFailedEndsFalseWithItsError) {
    // Three ways to end without a match: the player cancels, the view fails, the game cancels.
    // Each must end its request before the next view can be shown, or the next show() would be
    // refused as already under way.
    show(1, 0);
    act(R"({"action":"matchmakerCancel"})");
    show(2, 0);
    act(R"({"action":"matchmakerFail","error":{"code":3,"description":"No network."}})");
    show(3, 0);
    Unity_CancelMatchmaking();
    EXPECT_EQ(json::array(), snapshot()["presented"]);
    // The code is 2 as in kCancelled, but the text is the view's own. The game's
    // Unity_CancelMatchmaking ends with the same error as the player's cancel, so a game cannot
    // tell the two apart by it.
    const platform::ErrorPtr cancelled = gkError(2, "The player cancelled matchmaking.");
    const std::string shown = log("Unity_ShowMatchmaker - The matchmaker view is shown.");
    EXPECT_EQ((Strings{m("SetHashCode", "1"), shown, m("SetHashCode", "1"),
                       err("matchmakerViewController - Operation finished with an error.", cancelled),
                       m("ShowMatchmakerCompleted", "false"), m("SetHashCode", "2"), shown, m("SetHashCode", "2"),
                       err("matchmakerViewController - Operation finished with an error.", gkError(3, "No network.")),
                       m("ShowMatchmakerCompleted", "false"), m("SetHashCode", "3"), shown,
                       log("Unity_CancelMatchmaking - Closing the matchmaker view."), m("SetHashCode", "3"),
                       err("matchmakerViewController - Operation finished with an error.", cancelled),
                       m("ShowMatchmakerCompleted", "false")}),
              timeline());
    ASSERT_EQ(3u, requestErrors().size());
    EXPECT_EQ("ShowMatchmaker", requestErrors()[0].request);
    EXPECT_EQ(2, requestErrors()[0].code);
    EXPECT_EQ(3, requestErrors()[1].code);
    EXPECT_EQ(2, requestErrors()[2].code);
    // Matchmaking is over: a find may start.
    find(4, 2, 2);
    EXPECT_EQ((Strings{m("SetHashCode", "4")}), timeline());
}

TEST_F(MatchmakerTest, TheViewsModeDecidesWhoIsMatchedAndAModeItCannotTakeEndsTheRequestAtOnce) {
    // Automatch only leaves the invitation out; invite only takes the recipients alone.
    show(1, 2, nullptr, {"A:_eve"});
    act(R"({"action":"matchmakerFindMatch"})");
    pump();
    EXPECT_EQ("A:_bob", snapshot()["matchmaking"]["match"]["players"][0]["player"]);
    Unity_DisconnectMatch();
    show(2, 3, nullptr, {"A:_eve"});
    act(R"({"action":"matchmakerFindMatch"})");
    pump();
    EXPECT_EQ("A:_eve", snapshot()["matchmaking"]["match"]["players"][0]["player"]);
    Unity_DisconnectMatch();
    // An invite-only view without recipients is still shown; only its search is refused. It stays
    // on screen, so it is cancelled here before the world is replaced.
    show(3, 3);
    EXPECT_EQ("action: the view invites only, and the request has no recipients",
              refused(R"({"action":"matchmakerFindMatch"})"));
    Unity_CancelMatchmaking();
    pump();
    timeline();

    // In this world the view raises an exception for mode 1. The plug-in has to turn it into a
    // failed request with code 1, and no view may be left on screen.
    start("14.2.0", R"(, "restrictedModes": [1])");
    show(4, 1);
    EXPECT_EQ(json::array(), snapshot()["presented"]);
    const platform::ErrorPtr raised =
        gkError(1, "[GKMatchmakerViewController setMatchmakingMode:] - raised NSInvalidArgumentException: The "
                   "matchmaking mode 1 is not possible.");
    EXPECT_EQ((Strings{m("SetHashCode", "4"),
                       err("Unity_ShowMatchmaker - The matchmaking mode is not possible.", raised),
                       m("ShowMatchmakerCompleted", "false")}),
              timeline());
    // 4 is outside the range the plug-in takes, so it is refused without the view being asked; the
    // message mentions no exception.
    show(5, 4);
    EXPECT_EQ((Strings{m("SetHashCode", "5"),
                       err("Unity_ShowMatchmaker - matchmakingMode is 0 to 3, or -1 to leave the view's own."),
                       m("ShowMatchmakerCompleted", "false")}),
              timeline());

    // Invite only came with macOS 12; the property itself with 11.
    start("11.6.0");
    show(6, 3);
    // Entry 0 is the hash code, so the error is entry 1. On 11.6 the property exists and the view
    // itself refuses mode 3. On 10.15.7 below there is no property to set, so the mode is dropped
    // with a log line and the view is shown.
    EXPECT_EQ(err("Unity_ShowMatchmaker - The matchmaking mode is not possible.",
                  gkError(1, "[GKMatchmakerViewController setMatchmakingMode:] - raised NSInvalidArgumentException: "
                             "The matchmaking mode 3 is not possible.")),
              timeline()[1]);
    start("10.15.7");
    show(7, 3);
    EXPECT_EQ((Strings{m("SetHashCode", "7"), log("Unity_ShowMatchmaker - matchmakingMode came with macOS 11: ignored."),
                       log("Unity_ShowMatchmaker - The matchmaker view is shown.")}),
              timeline());
}

TEST_F(MatchmakerTest, TheViewNeedsASignedInPlayerAndDeinitialiseClosesIt) {
    show(1, -1);
    // Stopping the module closes the view but does not answer its request: there is no
    // ShowMatchmakerCompleted, and the pump() shows that none follows. A game that stops the
    // module must not wait for one.
    Unity_DeinitialiseGameCenterMatches();
    EXPECT_EQ(json::array(), snapshot()["presented"]);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "1"), log("Unity_ShowMatchmaker - The matchmaker view is shown."),
                       log("Unity_DeinitialiseGameCenterMatches - Deinitialisation completed.")}),
              timeline());
    // The module must run again, or the next show() would fail for that reason and not for the
    // missing sign-in.
    Unity_InitialiseGameCenterMatches(&matchEvent, &matchData, "|");
    act(R"({"action":"signOut"})");
    pump();
    timeline();
    show(2, -1);
    EXPECT_EQ((Strings{m("SetHashCode", "2"), err("Unity_ShowMatchmaker - Player is not authenticated."),
                       m("ShowMatchmakerCompleted", "false")}),
              timeline());
    EXPECT_EQ(2, requestErrors().back().code);
}

TEST_F(MatchmakerTest, TheViewIsRefusedWhileTheDialogControllerShowsAnotherAndMatchmakingIsOverThen) {
    // The dialog controller shows one view at a time, and the Game Center view takes that place
    // first.
    Unity_ShowGameCenter();
    timeline();
    show(1, -1);
    EXPECT_EQ((Strings{m("SetHashCode", "1"), err("Unity_ShowMatchmaker - The matchmaker view could not be shown."),
                       m("ShowMatchmakerCompleted", "false")}),
              timeline());
    // The view shown first stays as it was.
    const json presented = snapshot()["presented"];
    ASSERT_EQ(1u, presented.size());
    EXPECT_EQ("gameCenter", presented[0]["view"]);
    // A view that could not be shown must not leave matchmaking marked as under way. The lone hash
    // code proves that this find was accepted.
    find(2, 2, 2);
    EXPECT_EQ((Strings{m("SetHashCode", "2")}), timeline());
}

// ---- Best host and rematch ----------------------------------------------------------------------

TEST_F(MatchmakerTest, TheBestHostIsNoneWhilePlayersConnectThenTheLocalPlayer) {
    // Bob and Cat fill the two places beside Ann. After pump() the match exists, but neither has
    // connected yet.
    find(1, 2, 3);
    pump();
    timeline();
    Unity_ChooseBestHostingPlayer(2);
    pump();
    // Not knowing a host yet is a successful answer, so Completed is true and the game may simply
    // ask again later.
    EXPECT_EQ((Strings{m("SetHashCode", "2"), m("SetHashCode", "2"),
                       log("chooseBestHostingPlayerWithCompletionHandler: - No best host can be told yet."),
                       m("ChooseBestHostingPlayer", ""), m("ChooseBestHostingPlayerCompleted", "true")}),
              timeline());
    // Two seconds are enough for both, as Bob connects after 1 and Cat after 2.
    advance(2);
    timeline();
    Unity_ChooseBestHostingPlayer(3);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "3"), m("SetHashCode", "3"),
                       log("chooseBestHostingPlayerWithCompletionHandler: - A:_ann should host."),
                       m("ChooseBestHostingPlayer", "A:_ann"), m("ChooseBestHostingPlayerCompleted", "true")}),
              timeline());
}

TEST_F(MatchmakerTest, TheBestHostIsTheWorldsChoiceWhileConnected) {
    start("14.2.0", R"(, "bestHost": "A:_cat")");
    find(1, 2, 3);
    pump();
    advance(2);
    timeline();
    Unity_ChooseBestHostingPlayer(2);
    pump();
    // Cat leaves while she is the world's chosen host. The next answer is that no host can be
    // told, and neither Bob nor Ann is put in her place.
    act(R"({"action":"matchDisconnect","player":"A:_cat"})");
    pump();
    Unity_ChooseBestHostingPlayer(3);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "2"), m("SetHashCode", "2"),
                       log("chooseBestHostingPlayerWithCompletionHandler: - A:_cat should host."),
                       m("ChooseBestHostingPlayer", "A:_cat"), m("ChooseBestHostingPlayerCompleted", "true")} +
               stateEvents("A:_cat", 2, 0) +
               Strings{m("SetHashCode", "3"), m("SetHashCode", "3"),
                       log("chooseBestHostingPlayerWithCompletionHandler: - No best host can be told yet."),
                       m("ChooseBestHostingPlayer", ""), m("ChooseBestHostingPlayerCompleted", "true")}),
              timeline());
    Unity_DisconnectMatch();
    timeline();
    // Without a match the plug-in refuses inside the call, so no pump() is needed before the
    // comparison.
    Unity_ChooseBestHostingPlayer(4);
    EXPECT_EQ((Strings{m("SetHashCode", "4"), err("Unity_ChooseBestHostingPlayer - There is no match in progress."),
                       m("ChooseBestHostingPlayerCompleted", "false")}),
              timeline());
}

TEST_F(MatchmakerTest, ARematchTakesThePlayersWhoPlayAgainAndLeavesTheOldMatch) {
    find(1, 2, 3);
    pump();
    advance(2);
    timeline();
    // A rematch is allowed while the old match is still connected; the new match takes its place
    // when the answer arrives.
    Unity_Rematch(2);
    EXPECT_EQ((Strings{m("SetHashCode", "2")}), timeline());
    pump();
    // Cat does not play again, so only Bob is expected.
    EXPECT_EQ(found(2, "rematchWithCompletionHandler:", "Rematch", 1), timeline());
    json made = snapshot()["matchmaking"]["match"];
    // Serial 2 shows that this is a new match and not the first with fewer players. Bob's state
    // starts over as unknown, so he has to connect again.
    EXPECT_EQ(2, made["serial"]);
    EXPECT_EQ(json::parse(R"([{"player":"A:_bob","state":"unknown"}])"), made["players"]);
    // Nothing of the old match arrives: Cat's state stays; Bob connects anew.
    advance(1);
    EXPECT_EQ(stateEvents("A:_bob", 1, 0), timeline());

    // With Bob gone nobody is connected, and the platform refuses the rematch with its code 28.
    act(R"({"action":"matchDisconnect","player":"A:_bob"})");
    pump();
    timeline();
    Unity_Rematch(3);
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "3"), m("SetHashCode", "3"),
                       err("rematchWithCompletionHandler: - Operation finished with an error.", kNotConnected),
                       m("RematchCompleted", "false")}),
              timeline());
    EXPECT_EQ(28, requestErrors().back().code);
    // The failed rematch leaves the match as it was.
    EXPECT_EQ(0, Unity_GetMatchExpectedPlayerCount());
}

}  // namespace
