// Real-time matches through the exports against the simulated world's opponents: players arriving
// one by one, messages both ways with the size limit and the loss setting, cancel, refusals,
// invitations through the one local-player listener, and a match ended by deinitialise or sign-out.

#include <gtest/gtest.h>

#include <cctype>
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

using qztest::MatchLines;

// Bob connects after a second and echoes; Cat connects after three, says hello two seconds later and
// leaves at ten; Dan is not for automatch.
constexpr const char* kWorld = R"({
  "now": "2024-03-06T12:00:00Z",
  "players": [ { "gamePlayerID": "A:_bob", "displayName": "Bob" }, { "gamePlayerID": "A:_cat", "displayName": "Cat" },
               { "gamePlayerID": "A:_dan", "displayName": "Dan" } ],
  "matchmaking": {
    "reliableLimit": 8,
    "opponents": [
      { "player": "A:_bob", "connectAfter": 1, "echo": true },
      { "player": "A:_cat", "connectAfter": 3, "disconnectAfter": 7,
        "script": [ { "after": 2, "text": "hello" }, { "after": 2, "data": "AAE=", "reliable": false } ] },
      { "player": "A:_dan", "automatch": false } ] }
})";


// Builds one timeline line for each incoming message: sender, length, then the bytes themselves,
// which stay raw inside the string. Five bytes from Cat give "data A:_cat 5: hello", and an empty
// message that still has a pointer gives "data A:_bob 0: ".
void matchData(const char* playerID, const uint8_t* data, int64_t length) {
    std::string entry = std::string("data ") + playerID + " " + std::to_string(length);
    if (data == nullptr) entry += " <NULL>";
    // Messages longer than 16 bytes leave just their length in the line, which keeps expected
    // lists readable. The explicit length matters because a payload may contain zero bytes.
    if (data != nullptr && length <= 16) entry += ": " + std::string(reinterpret_cast<const char*>(data), length);
    qztest::Timeline::get().add(entry);
}

using qztest::gkError;
using qztest::onRequestError;
using qztest::requestErrors;

// Each test starts with kWorld loaded, the matches module initialised and both the timeline and
// the error list empty. timeline() hands over the lines gathered so far and empties the record, so
// every comparison covers just what happened since the previous call.
class MatchesTest : public qztest::PluginTest, protected MatchLines {
  protected:
    const char* initialWorld() const override { return kWorld; }
    // The base fixture goes first, because the registrations below need a running simulated world.
    // The closing timeline() call throws away what initialisation wrote, so that a test's first
    // comparison begins with its own lines.
    void SetUp() override {
        qztest::PluginTest::SetUp();
        requestErrors().clear();
        QZRegisterRequestErrorCallback(&onRequestError);
        SetDevelopmentBuild(1);
        Unity_InitialiseGameCenterMatches(&matchEvent, &matchData, "|");
        timeline();
    }
    // The player counts include the local player: 2 and 2 ask for one opponent, 2 and 3 for one or
    // two. No recipients are named, so the search is an automatch.
    void find(int32_t hashCode, int64_t minPlayers = 2, int64_t maxPlayers = 2) {
        Unity_FindMatch(hashCode, minPlayers, maxPlayers, 0, 0, nullptr, 0, nullptr, nullptr);
    }
    // Moving the clock makes events due; the pump afterwards delivers them to the callbacks.
    // to_string turns 1 into 1.000000, which is a valid JSON number.
    void advance(double seconds) {
        act(R"({"action":"advanceClock","seconds":)" + std::to_string(seconds) + "}");
        pump();
    }
    // Returns 1 when the message was accepted for sending and 0 when it was refused. Without a
    // recipient the list is null and the count 0, which addresses the connected players of the
    // match as a whole.
    uint8_t send(const std::string& bytes, bool reliable, const char* to = nullptr) {
        const char* const ids[] = {to};
        return Unity_SendMatchData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()),
                                   reliable ? 1 : 0, to ? ids : nullptr, to ? 1 : 0);
    }
    // The snapshot text belongs to the caller and has to be freed. Parsing copies it, so the JSON
    // value that is returned does not depend on the freed buffer.
    nlohmann::json matchmaking() {
        char* text = QZSim_Snapshot();
        nlohmann::json parsed = nlohmann::json::parse(text);
        std::free(text);
        return parsed["matchmaking"];
    }
    // A two-player match with Bob, connected.
    void matchWithBob() {
        // Two players means one opponent, and Bob is the one who fills the place. The pump answers
        // the find, and one second is his connectAfter, so the expected count then drops from 1 to
        // 0.
        find(1);
        pump();
        advance(1);
        ASSERT_EQ(0, Unity_GetMatchExpectedPlayerCount());
        // Discards the lines of the find and of Bob's connection, so that callers compare just
        // what they cause themselves.
        timeline();
    }
};

TEST_F(MatchesTest, AMatchIsReadyOnlyOnceItsPlayersHaveConnectedOneByOne) {
    // With up to three players, Bob and Cat both join; Dan is kept out by "automatch": false. That
    // is where the 2 expected players below come from.
    find(7, 2, 3);
    // The hash code goes out inside the call itself, before any pump; the search result has to
    // wait for one.
    EXPECT_EQ((Strings{m("SetHashCode", "7")}), timeline());
    // The count is -1 while there is no match, which keeps it apart from 0, a match whose players
    // have all arrived.
    EXPECT_EQ(-1, Unity_GetMatchExpectedPlayerCount());
    pump();
    // The hash code is sent a second time just before the result, because another request may have
    // changed it between the call and its answer.
    EXPECT_EQ((Strings{m("SetHashCode", "7"), log("findMatchForRequest - Match found; 2 players expected."),
                       m("FindMatch", "2"), m("FindMatchCompleted", "true")}),
              timeline());
    EXPECT_EQ(2, Unity_GetMatchExpectedPlayerCount());
    // A player who is expected but has not connected is not listed, so the match is found with an
    // empty player list.
    EXPECT_EQ("", qztest::own(Unity_GetMatchPlayers()));

    advance(1);
    // The payload reads player, state, players still expected. Bob is in state 1, connected, and
    // Cat is still to come, hence A:_bob|1|1.
    EXPECT_EQ((Strings{state("A:_bob", 1, 1), m("MatchPlayerStateChanged", "A:_bob|1|1")}), timeline());
    EXPECT_EQ("A:_bob", qztest::own(Unity_GetMatchPlayers()));
    // The clock now stands at 1 + 2 = 3 seconds, which is Cat's connectAfter.
    advance(2);
    EXPECT_EQ((Strings{state("A:_cat", 1, 0), m("MatchPlayerStateChanged", "A:_cat|1|0")}), timeline());
    EXPECT_EQ("A:_bob|A:_cat", qztest::own(Unity_GetMatchPlayers()));

    // Cat's script: two seconds after connecting, a reliable and an unreliable message; she leaves at ten.
    advance(2);
    // AAE= is base64 for the two bytes 0 and 1. They are appended as single characters, because a
    // zero byte inside a literal would end the string there.
    EXPECT_EQ((Strings{"data A:_cat 5: hello", std::string("data A:_cat 2: ") + '\0' + '\1'}), timeline());
    // Cat's disconnectAfter counts from her connection: 3 + 7 = 10, and the clock has reached 3 +
    // 2 + 5.
    advance(5);
    // State 2 is disconnected. The expected count stays 0, since a player who was here and left is
    // not waited for again.
    EXPECT_EQ((Strings{state("A:_cat", 2, 0), m("MatchPlayerStateChanged", "A:_cat|2|0")}), timeline());
    EXPECT_EQ("A:_bob", qztest::own(Unity_GetMatchPlayers()));
    EXPECT_TRUE(requestErrors().empty());
}

TEST_F(MatchesTest, SendsAreQueuedToConnectedPlayersOnlyAndReliableOnesUpToTheLimit) {
    // The match exists after this pump, but it has no connected player yet, which is the state the
    // first send needs.
    find(1);
    pump();
    timeline();
    // Bob has not connected yet.
    EXPECT_EQ(0, send("early", true));
    const platform::ErrorPtr notConnected = gkError(
        28, "The requested operation could not be completed because the match is not connected.");
    // No pump runs between the send and this check: a refusal is reported during the call.
    EXPECT_EQ((Strings{err("Unity_SendMatchData - The data could not be sent.", notConnected)}), timeline());
    advance(1);
    timeline();

    // The world sets reliableLimit to 8, so eight bytes pass and nine do not.
    EXPECT_EQ(1, send("12345678", true));               // at the limit
    EXPECT_EQ(0, send("123456789", true));              // over it
    EXPECT_EQ(1, send("123456789", false));             // unreliable messages have no such limit here
    EXPECT_EQ(1, send("", true, "A:_bob"));             // no bytes, to a listed player
    // Cat is in the world but not in this two-player match, so the identifier is refused before
    // anything is queued.
    EXPECT_EQ(0, send("x", true, "A:_cat"));            // not in the match
    pump();
    const platform::ErrorPtr tooLarge = gkError(1, "InternalError: reliable, maxPayloadSizeExceeded");
    // Both errors come ahead of the data although an accepted send lies before and between them:
    // refusals are logged at once, while Bob's echoes wait for the pump. The empty message is
    // echoed like the others.
    EXPECT_EQ((Strings{err("Unity_SendMatchData - The data could not be sent.", tooLarge),
                       err("Unity_SendMatchData - No connected player with identifier:A:_cat."),
                       "data A:_bob 8: 12345678", "data A:_bob 9: 123456789", "data A:_bob 0: "}),
              timeline());
    // One error for each refused send, in call order: no connection (28), too large (1), not a
    // connected player (4).
    ASSERT_EQ(3u, requestErrors().size());
    EXPECT_EQ((std::vector<int64_t>{28, 1, 4}),
              (std::vector<int64_t>{requestErrors()[0].code, requestErrors()[1].code, requestErrors()[2].code}));
    EXPECT_EQ("SendMatchData", requestErrors()[0].request);

    // The simulator records accepted messages alone, so three of the six sends are here, beginning
    // with the eight-byte one.
    const nlohmann::json sent = matchmaking()["sent"];
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ((nlohmann::json{{"to", {"A:_bob"}}, {"reliable", true}, {"length", 8}, {"text", "12345678"}}), sent[0]);
    EXPECT_EQ(false, sent[1]["reliable"]);
}

TEST_F(MatchesTest, UnreliableMessagesAreLostOrReorderedAsTheWorldSays) {
    matchWithBob();
    // With dropEvery at 3 each third unreliable message is lost: of a to g, the third and sixth, c
    // and f, do not come back.
    act(R"({"action":"setMatchmaking","dropEvery":3})");
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g"}) send(text, false);
    send("R", true);  // reliable ones are never lost
    pump();
    EXPECT_EQ((Strings{"data A:_bob 1: a", "data A:_bob 1: b", "data A:_bob 1: d", "data A:_bob 1: e",
                       "data A:_bob 1: g", "data A:_bob 1: R"}),
              timeline());

    // A dropEvery of 0 turns the loss off, so reordering can be seen by itself. It swaps
    // neighbours: a b c d arrives as b a d c.
    act(R"({"action":"setMatchmaking","dropEvery":0,"reorder":true})");
    for (const char* text : {"a", "b", "c", "d"}) send(text, false);
    pump();
    EXPECT_EQ((Strings{"data A:_bob 1: b", "data A:_bob 1: a", "data A:_bob 1: d", "data A:_bob 1: c"}), timeline());
}

TEST_F(MatchesTest, TenThousandReliableMessagesInABurstAllArriveInOrderAndTheRecordStaysSmall) {
    matchWithBob();
    // The whole burst is queued before a single pump, so the queue has to hold all 10,000 messages
    // and keep their order. ASSERT ends the test at the first refusal.
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(1, send(std::to_string(i), true));
    pump();
    const Strings received = timeline();
    ASSERT_EQ(10000u, received.size());
    for (int i = 0; i < 10000; ++i) {
        const std::string text = std::to_string(i);
        ASSERT_EQ("data A:_bob " + std::to_string(text.size()) + ": " + text, received[static_cast<size_t>(i)]);
    }
    const nlohmann::json record = matchmaking();
    // sentCount counts every accepted message, while the list keeps the latest 100. Its last entry
    // is therefore 9999, and the snapshot does not grow with the traffic.
    EXPECT_EQ(10000, record["sentCount"]);
    EXPECT_EQ(100u, record["sent"].size());
    EXPECT_EQ("9999", record["sent"].back()["text"]);
}

TEST_F(MatchesTest, CancelEndsAWaitingFindOnceWithCodeTwoAndOneRequestRunsAtATime) {
    // Three players wanted, and Dan does not automatch: the find waits.
    find(5, 4, 4);
    // Four players need three opponents, but just Bob and Cat are open to automatch, so the pump
    // brings no result and the request stays open.
    pump();
    EXPECT_EQ((Strings{m("SetHashCode", "5")}), timeline());
    EXPECT_EQ(true, matchmaking()["matchmaking"]);

    // The second find is turned down without a pump and under its own hash code 6, so its failure
    // cannot be taken for the answer to request 5, which goes on waiting.
    find(6);
    EXPECT_EQ((Strings{m("SetHashCode", "6"), err("Unity_FindMatch - Matchmaking is already under way."),
                       m("FindMatchCompleted", "false")}),
              timeline());

    // The first cancel ends the request, whose failure is delivered by the pump. The second finds
    // nothing under way and just logs that, so no second completion is sent.
    Unity_CancelMatchmaking();
    pump();
    Unity_CancelMatchmaking();
    pump();
    const platform::ErrorPtr cancelled = gkError(2, "The requested operation has been cancelled or disabled by the user.");
    // The refused find left the hash code at 6. It is set back to 5 before the completion, so the
    // caller can tell which request was cancelled.
    EXPECT_EQ((Strings{log("Unity_CancelMatchmaking - Cancelling matchmaking."), m("SetHashCode", "5"),
                       err("findMatchForRequest - Operation finished with an error.", cancelled),
                       m("FindMatchCompleted", "false"),
                       log("Unity_CancelMatchmaking - There is no matchmaking to cancel.")}),
              timeline());
    ASSERT_EQ(2u, requestErrors().size());
    // Errors are kept in the order they were reported: the refusal of 6 came during its call, the
    // cancellation of 5 at the later pump.
    EXPECT_EQ(6, requestErrors()[0].hashCode);
    EXPECT_EQ(5, requestErrors()[1].hashCode);
    EXPECT_EQ("FindMatch", requestErrors()[1].request);
    EXPECT_EQ(2, requestErrors()[1].code);
    EXPECT_EQ(false, matchmaking()["matchmaking"]);
}

TEST_F(MatchesTest, RequestsTheRequestOrTheModuleStateRules_Out) {
    // This range is not checked up front: the request is started and its failure arrives with the
    // pump, which is why the hash code appears twice below. The later cases fail inside the call
    // and show it once.
    find(1, 1, 2);  // fewer than two players
    pump();
    const platform::ErrorPtr invalid =
        gkError(13, "The requested operation could not be completed because the match request is invalid.");
    EXPECT_EQ((Strings{m("SetHashCode", "1"), m("SetHashCode", "1"),
                       err("findMatchForRequest - Operation finished with an error.", invalid),
                       m("FindMatchCompleted", "false")}),
              timeline());

    // The identifier belongs to no player, so the find ends before a request is made and the
    // completion follows immediately.
    const char* const unknown[] = {"A:_zed"};
    Unity_FindMatch(2, 2, 2, 0, 0, unknown, 1, "play?", nullptr);
    EXPECT_EQ((Strings{m("SetHashCode", "2"), err("Unity_FindMatch - Player not found with identifier:A:_zed."),
                       m("FindMatchCompleted", "false")}),
              timeline());

    // An invitation must have been accepted earlier for this call to have a match to ask for.
    Unity_MatchForInvite(3);
    EXPECT_EQ((Strings{m("SetHashCode", "3"), err("Unity_MatchForInvite - No invitation was accepted."),
                       m("MatchForInviteCompleted", "false")}),
              timeline());

    // That a normal match can start here also shows that the three failed requests left no search
    // behind. The helper empties the timeline.
    matchWithBob();
    find(4);
    EXPECT_EQ((Strings{m("SetHashCode", "4"), err("Unity_FindMatch - A match is in progress: disconnect it first."),
                       m("FindMatchCompleted", "false")}),
              timeline());

    // Ends the match with Bob as well, so the refusals below come from the missing initialisation
    // and not from a match in progress.
    Unity_DeinitialiseGameCenterMatches();
    timeline();
    find(5);
    EXPECT_EQ(0, send("x", true));
    // The event callback is still used after deinitialise: a find made too late gets its hash code
    // and a false completion. A send has no completion, so it leaves an error line alone.
    EXPECT_EQ((Strings{m("SetHashCode", "5"), err("Unity_FindMatch - GameCenterMatches is not initialised yet."),
                       m("FindMatchCompleted", "false"),
                       err("Unity_SendMatchData - GameCenterMatches is not initialised yet.")}),
              timeline());
}

TEST_F(MatchesTest, PlayersWhoLeaveBeforeOrAfterConnectingNoLongerCountAsExpected) {
    // Bob and Cat are both expected at first. One leaves before connecting and the other
    // afterwards, the two ways an expected player can be lost.
    find(1, 2, 3);
    pump();
    // Cat leaves while she is still connecting; Bob connects and leaves later.
    act(R"({"action":"matchDisconnect","player":"A:_cat"})");
    pump();
    // Cat was expected and has gone, so the count falls from 2 to 1 although nobody has connected.
    EXPECT_EQ(1, Unity_GetMatchExpectedPlayerCount());
    advance(1);
    act(R"({"action":"matchDisconnect","player":"A:_bob"})");
    pump();
    // The clock reaches 6, past Cat's connection time of 3. Her earlier departure has to cancel
    // that event.
    advance(5);  // Cat's connection time passes: she stays gone
    // Cat's line has state 2 and one player expected, Bob. He then connects with 0 expected, and
    // his leaving keeps it at 0 instead of taking it below.
    const Strings expected{m("SetHashCode", "1"), m("SetHashCode", "1"),
                           log("findMatchForRequest - Match found; 2 players expected."),
                           m("FindMatch", "2"), m("FindMatchCompleted", "true"), state("A:_cat", 2, 1),
                           m("MatchPlayerStateChanged", "A:_cat|2|1"), state("A:_bob", 1, 0),
                           m("MatchPlayerStateChanged", "A:_bob|1|0"), state("A:_bob", 2, 0),
                           m("MatchPlayerStateChanged", "A:_bob|2|0")};
    EXPECT_EQ(expected, timeline());
    EXPECT_EQ("", qztest::own(Unity_GetMatchPlayers()));
}

TEST_F(MatchesTest, InvitationsArriveThroughTheOneListenerAndTheInvitationGivesItsMatch) {
    // Saved games are initialised too, with callbacks that do nothing, so that two modules depend
    // on local-player events at the same time.
    Unity_InitialiseGameCenterSavedGames([](const char*, const char*) {}, [](int32_t, const char*, const uint8_t*, int64_t) {},
                                         "|");
    timeline();
    act(R"({"action":"inviteLocalPlayer","player":"A:_bob"})");
    act(R"({"action":"requestMatch","recipients":["A:_cat","A:_dan"]})");
    pump();
    // Payload parts are joined by the separator given at initialisation, here the bar: identifier
    // and display name for an invitation, the chosen identifiers for a match request.
    EXPECT_EQ((Strings{log("player:didAcceptInvite: - The invitation of A:_bob was accepted."),
                       m("InvitationAccepted", "A:_bob|Bob"),
                       log("player:didRequestMatchWithRecipients: - 2 players chosen."),
                       m("MatchRequested", "A:_cat|A:_dan")}),
              timeline());
    char* text = QZSim_Snapshot();
    // Two modules are listening but one listener is registered. With two, each invitation could be
    // reported twice.
    EXPECT_EQ(1, nlohmann::json::parse(text)["iCloud"]["listeners"]);
    std::free(text);

    // Uses the invitation accepted above. Its match holds just the inviter, so one player is
    // expected, and Bob connects after his usual second.
    Unity_MatchForInvite(9);
    pump();
    advance(1);
    EXPECT_EQ((Strings{m("SetHashCode", "9"), m("SetHashCode", "9"),
                       log("matchForInvite - Match found; 1 players expected."), m("MatchForInvite", "1"),
                       m("MatchForInviteCompleted", "true"), state("A:_bob", 1, 0),
                       m("MatchPlayerStateChanged", "A:_bob|1|0")}),
              timeline());

    // Matches gone, saved games still listen; both gone, nothing is registered.
    Unity_DeinitialiseGameCenterMatches();
    act(R"({"action":"inviteLocalPlayer","player":"A:_bob"})");
    pump();
    timeline();
    text = QZSim_Snapshot();
    // The listener is shared, so it has to stay registered for as long as either module needs it.
    EXPECT_EQ(1, nlohmann::json::parse(text)["iCloud"]["listeners"]);
    std::free(text);
    Unity_DeinitialiseGameCenterSavedGames();
    text = QZSim_Snapshot();
    EXPECT_EQ(0, nlohmann::json::parse(text)["iCloud"]["listeners"]);
    std::free(text);
    // The second invitation was dropped with the timeline before this, so the one line left is the
    // saved games module's own.
    EXPECT_EQ((Strings{"log [GameCenterSavedGames] [Native] Unity_DeinitialiseGameCenterSavedGames - "
                       "Deinitialisation completed."}),
              timeline());
}

// A world loaded while matches listen: the one listener hears the new world's invitations.
TEST_F(MatchesTest, InvitationsOfAWorldLoadedMeanwhileReachTheListener) {
    // Replaces the whole world after the module was initialised. The registration has to carry
    // over, or Eve's invitation would reach nobody.
    loadWorld(R"({"players": [ { "gamePlayerID": "A:_eve", "displayName": "Eve" } ]})");
    act(R"({"action":"inviteLocalPlayer","player":"A:_eve"})");
    act(R"({"action":"requestMatch","recipients":["A:_eve"]})");
    pump();
    EXPECT_EQ((Strings{log("player:didAcceptInvite: - The invitation of A:_eve was accepted."),
                       m("InvitationAccepted", "A:_eve|Eve"),
                       log("player:didRequestMatchWithRecipients: - 1 players chosen."),
                       m("MatchRequested", "A:_eve")}),
              timeline());
    // A single registration in the new world: loading it neither loses the listener nor adds
    // another.
    char* text = QZSim_Snapshot();
    EXPECT_EQ(1, nlohmann::json::parse(text)["iCloud"]["listeners"]);
    std::free(text);

    // Deinitialised, nothing listens in the new world either.
    Unity_DeinitialiseGameCenterMatches();
    timeline();
    act(R"({"action":"inviteLocalPlayer","player":"A:_eve"})");
    pump();
    // The invitation itself is still a valid action; it just has no one to hear it, so not even a
    // log line appears.
    EXPECT_EQ(Strings{}, timeline());
    text = QZSim_Snapshot();
    EXPECT_EQ(0, nlohmann::json::parse(text)["iCloud"]["listeners"]);
    std::free(text);
}

TEST_F(MatchesTest, DeinitialiseDisconnectsTheMatchAndNothingOfItArrivesAfterwards) {
    find(1, 2, 3);
    pump();
    advance(1);
    // Bob's echo to this message is still undelivered when the module is deinitialised on the next
    // line, so it has to be discarded.
    send("ping", true);
    Unity_DeinitialiseGameCenterMatches();
    pump();
    // Takes the clock to 11, past Cat's connection at 3, her script at 5 and her departure at 10,
    // so that a leftover event would show up below.
    advance(10);
    EXPECT_EQ((Strings{m("SetHashCode", "1"), m("SetHashCode", "1"),
                       log("findMatchForRequest - Match found; 2 players expected."), m("FindMatch", "2"),
                       m("FindMatchCompleted", "true"), state("A:_bob", 1, 1),
                       m("MatchPlayerStateChanged", "A:_bob|1|1"),
                       log("Unity_DeinitialiseGameCenterMatches - Deinitialisation completed.")}),
              timeline());
    // The world still shows the match, marked as not connected, while the module itself has let go
    // of it and reports -1.
    EXPECT_EQ(false, matchmaking()["match"]["connected"]);
    EXPECT_EQ(-1, Unity_GetMatchExpectedPlayerCount());
}

TEST_F(MatchesTest, AFindAnsweredAfterDeinitialiseLeavesItsMatchAtOnce) {
    // No pump follows, so the answer to the find is still on its way when the module is
    // deinitialised.
    find(1);
    Unity_DeinitialiseGameCenterMatches();
    timeline();
    pump();
    // The request is still answered, with its hash code and false, so a caller waiting for it is
    // not left hanging. The match that was found is disconnected, since no module is there to own
    // it.
    EXPECT_EQ((Strings{m("SetHashCode", "1"),
                       err("findMatchForRequest - GameCenterMatches was deinitialised meanwhile: the match is "
                           "disconnected."),
                       m("FindMatchCompleted", "false")}),
              timeline());
    EXPECT_EQ(false, matchmaking()["match"]["connected"]);
}

TEST_F(MatchesTest, SigningOutDuringAMatchFailsItAndDropsItsPlayers) {
    matchWithBob();
    act(R"({"action":"signOut"})");
    pump();
    const platform::ErrorPtr notAuthenticated = gkError(
        6, "The requested operation could not be completed because local player has not been authenticated.");
    // The failure is reported first and the players' departures after it, so a listener knows the
    // cause before the player list shrinks.
    EXPECT_EQ((Strings{err("match:didFailWithError: - The match failed.", notAuthenticated),
                       m("MatchDidFail", "The requested operation could not be completed because local player has "
                                         "not been authenticated."),
                       state("A:_bob", 2, 0), m("MatchPlayerStateChanged", "A:_bob|2|0")}),
              timeline());
    // Disconnecting is still accepted once the match has failed, and it reports no further player
    // changes.
    Unity_DisconnectMatch();
    EXPECT_EQ((Strings{log("Unity_DisconnectMatch - Disconnected.")}), timeline());
}

}  // namespace

namespace {

// One input the simulator has to reject. Exactly one of world and action is set in a row, and the
// other is null.
struct Refused {
    // Also becomes the test's name, so it must stay unique in the table after other characters are
    // turned into underscores.
    const char* what;
    const char* world;   // null: the action is given to kWorld
    const char* action;
    // Compared in full with QZSim_LastError, including the path to the field, such as
    // matchmaking.opponents[0].player.
    const char* reason;
};

class MatchWorldRefusals : public qztest::PluginTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(MatchWorldRefusals, NameTheFieldAndLeaveTheWorldAsItWas) {
    const Refused& row = GetParam();
    // Loading a known world first gives the rejected input something it could damage, and it is
    // the world in which the rows with an action run.
    ASSERT_TRUE(QZSim_LoadWorld(kWorld));
    char* before = QZSim_Snapshot();
    if (row.world) {
        EXPECT_FALSE(QZSim_LoadWorld(row.world));
    } else {
        EXPECT_FALSE(QZSim_Act(row.action));
    }
    EXPECT_EQ(std::string(row.reason), QZSim_LastError());
    char* after = QZSim_Snapshot();
    // Comparing the two snapshots as whole texts catches a change anywhere in the world, for
    // example a load that was applied in part before the bad field was met.
    EXPECT_STREQ(before, after);
    std::free(before);
    std::free(after);
}

// Each row is wrong in one respect where it can be, so the reason is certain; the rows that test
// Bob's fields therefore declare him as a player. The matchmakerCancel row shows the order of
// checks: no view is on screen there, yet the unknown field is what gets reported.
const Refused kRefusals[] = {
    {"an opponent who is not in the world",
     R"({"matchmaking":{"opponents":[{"player":"A:_zed"}]}})", nullptr,
     "matchmaking.opponents[0].player: no player \"A:_zed\" in the world"},
    {"the local player as an opponent", R"({"matchmaking":{"opponents":[{"player":"A:_ann"}]}})", nullptr,
     "matchmaking.opponents[0].player: \"A:_ann\" is the local player"},
    {"an unknown invitation answer",
     R"({"players":[{"gamePlayerID":"A:_bob"}],"matchmaking":{"opponents":[{"player":"A:_bob","invitation":"maybe"}]}})",
     nullptr, "matchmaking.opponents[0].invitation: expected \"accept\", \"decline\" or \"wait\""},
    {"a negative delay",
     R"({"players":[{"gamePlayerID":"A:_bob"}],"matchmaking":{"opponents":[{"player":"A:_bob","connectAfter":-1}]}})",
     nullptr, "matchmaking.opponents[0].connectAfter: expected seconds, at least 0"},
    {"a scripted message with both text and data",
     R"({"players":[{"gamePlayerID":"A:_bob"}],"matchmaking":{"opponents":[{"player":"A:_bob","script":[{"text":"a","data":"AA=="}]}]}})",
     nullptr, "matchmaking.opponents[0].script[0]: expected exactly one of \"text\" and \"data\""},
    {"a send without a match", nullptr, R"({"action":"matchSend","player":"A:_bob","text":"hi"})",
     "action: no match is in progress"},
    {"an invitation from nobody", nullptr, R"({"action":"inviteLocalPlayer"})", "player: missing"},
    {"other games in a number", R"({"matchmaking":{"otherGames":1}})", nullptr, "matchmaking.otherGames: expected true, false or a folder"},
    {"other games in an empty folder", R"({"matchmaking":{"otherGames":""}})", nullptr,
     "matchmaking.otherGames: expected true, false or a folder"},
    {"queues that are not texts", R"({"matchmaking":{"queues":["ranked",3]}})", nullptr,
     "matchmaking.queues[1]: expected a string"},
    {"an opponent's queue that is not a text",
     R"({"players":[{"gamePlayerID":"A:_bob"}],"matchmaking":{"opponents":[{"player":"A:_bob","queue":3}]}})", nullptr,
     "matchmaking.opponents[0].queue: expected a string"},
    {"an activity group that is not a number", R"({"matchmaking":{"activity":{"groups":{"five":1}}}})", nullptr,
     "matchmaking.activity.groups.five: expected a player group number as the name"},
    {"a negative activity", R"({"matchmaking":{"activity":{"all":-1}}})", nullptr,
     "matchmaking.activity.all: expected an integer that is not negative"},
    {"an unknown activity member", R"({"matchmaking":{"activity":{"recent":1}}})", nullptr,
     "matchmaking.activity.recent: unknown field"},
    {"a best host who is not an opponent",
     R"({"players":[{"gamePlayerID":"A:_bob"}],"matchmaking":{"bestHost":"A:_bob"}})", nullptr,
     "matchmaking.bestHost: not one of the opponents"},
    {"a restricted mode out of range", R"({"matchmaking":{"restrictedModes":[0,4]}})", nullptr,
     "matchmaking.restrictedModes[1]: expected a matchmaking mode from 0 to 3"},
    {"a matchmaker view's match without the view", nullptr, R"({"action":"matchmakerFindMatch"})",
     "action: no matchmaker view is on screen"},
    {"a matchmaker view's cancel with a member it does not take", nullptr,
     R"({"action":"matchmakerCancel","player":"A:_bob"})", "player: unknown field"},
    {"a matchmaker view's failure without the view", nullptr, R"({"action":"matchmakerFail"})",
     "action: no matchmaker view is on screen"},
};

// Creates one test for each row, named after its description, so a failure points to its row
// directly.
INSTANTIATE_TEST_SUITE_P(Matches, MatchWorldRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                             std::string name;
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // "a negative delay" becomes a_negative_delay. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
