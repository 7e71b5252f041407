// Entry loading: refusals in their order, the four completion variants with their exact lines, the
// local entry and its ties, the player-identifier caches and the registry, the total player count,
// errors that change nothing, interleaved and late completions, and the older interface's loaders.

#include <cstdint>
#include <limits>

#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLeaderboardEntries.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "leaderboard_entries_stand_ins.h"
#include "leaderboard_requests_fixture.h"
#include "platform/Platform.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;

// The texts one completion variant writes.
struct Variant {
    // Operation name used both in the per-entry lines and in the closing line that counts what was
    // loaded.
    std::string op;         // operation named in the lines
    std::string entry;      // name of an entry in the lines
    std::string local;      // name of the local entry
    std::string formatted;  // formatted score property
    std::string value;      // score property
    std::string unit;       // "Entries" or "Scores"
    // These three events go to the game and are the same for both generations of a load; only the
    // log texts above differ between them.
    std::string localEvent, entryEvent, completed;
};

// Filled by position in the order of Variant's members. The address matters too: the error test
// compares against &kScope14 to find out which generation it is running on.
const Variant kScope14{"loadEntriesForPlayerScope",
                       "leaderboardEntry",
                       "localPlayerEntry",
                       "formattedScore",
                       "score",
                       "Entries",
                       "LoadLocalEntryForPlayerScope",
                       "LoadEntryForPlayerScope",
                       "LoadEntriesForPlayerScopeCompleted"};
const Variant kScopeOld{"loadScoresWithCompletionHandler",
                        "score",
                        "localScore",
                        "formattedValue",
                        "value",
                        "Scores",
                        "LoadLocalEntryForPlayerScope",
                        "LoadEntryForPlayerScope",
                        "LoadEntriesForPlayerScopeCompleted"};
const Variant kPlayers14{"loadEntriesForPlayers",
                         "leaderboardEntry",
                         "localPlayerEntry",
                         "formattedScore",
                         "score",
                         "Entries",
                         "LoadLocalEntryForPlayers",
                         "LoadEntryForPlayers",
                         "LoadEntriesForPlayersCompleted"};
const Variant kPlayersOld{"loadScoresForPlayers",
                          "score",
                          "localScore",
                          "formattedValue",
                          "value",
                          "Scores",
                          "LoadLocalEntryForPlayers",
                          "LoadEntryForPlayers",
                          "LoadEntriesForPlayersCompleted"};

// One entry as the game and the log see it.
struct Row {
    // Every value is kept as the text it is printed as. The date is needed twice because the game
    // receives the ISO form while the log prints it with a space and an offset.
    std::string context, isoDate, logDate, formatted, rank, score, gamePlayerID, displayName;
    // Builds the property join the game receives, which is also the identifier a player is
    // registered under. Bob unflagged gives "7|2024-03-01T10:00:00Z|300 pts|1|300|false". The flag
    // is a parameter rather than a field because the same row can be flagged in one load and not
    // in another.
    std::string join(bool flag) const {
        return context + "|" + isoDate + "|" + formatted + "|" + rank + "|" + score + "|" +
               (flag ? "true" : "false");
    }
};

// The four rows of the high_score board in board order. Ann is the local player. She and Cat share
// 200 points and rank 2, so the next rank is Dan's 4; the tests on ties depend on this.
const Row kBob{"7",  "2024-03-01T10:00:00Z", "2024-03-01 10:00:00 +0000", "300 pts", "1", "300", "A:_bob",
               "Bob"};
const Row kAnn{"0",  "2024-03-02T10:00:00Z", "2024-03-02 10:00:00 +0000", "200 pts", "2", "200", "A:_ann",
               "Ann"};
const Row kCat{"0",  "2024-03-03T10:00:00Z", "2024-03-03 10:00:00 +0000", "200 pts", "2", "200", "A:_cat",
               "Cat"};
const Row kDan{"0",  "2024-03-04T10:00:00Z", "2024-03-04 10:00:00 +0000", "-5 pts", "4", "-5", "A:_dan",
               "Dan"};

// The name of the entry is passed in because the same fields are logged under one name for the
// local entry and under another for a listed one.
std::string fieldsLine(const Variant& v, const std::string& who, const Row& r) {
    return "log " + kLB + v.op + " - " + who + ".context:" + r.context + " " + who + ".date:" + r.logDate +
           " " + who + "." + v.formatted + ":" + r.formatted + " " + who + ".rank:" + r.rank + " " + who +
           "." + v.value + ":" + r.score + ".";
}

// The local entry is reported with the flag true and without a player line, unlike the entries of
// the list.
Strings localLines(const Variant& v, const Row& r) {
    return {fieldsLine(v, v.local, r), "lb " + v.localEvent + "(" + r.join(true) + ")"};
}

// Three events for each listed entry, in this order: its fields, its player, then the event to the
// game. The order is part of what the tests compare.
Strings entryLines(const Variant& v, const Row& r, bool flag) {
    return {fieldsLine(v, v.entry, r),
            "log " + kLB + v.op + " - player.gamePlayerID:" + r.gamePlayerID +
                " player.displayName:" + r.displayName + ".",
            "lb " + v.entryEvent + "(" + r.join(flag) + ")"};
}

// Lets an expected timeline be put together from pieces. A bare braced list cannot be an operand
// of +, which is why the callers spell out Strings{...} around their single lines.
Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class EntriesTest : public LeaderboardRequestTest {
  protected:
    // Looks up a player by registered identifier. The tests use it to probe the registry: "<NULL>"
    // is the answer for an identifier nobody is registered under.
    std::string playerJoin(const std::string& identifier) {
        return own(Unity_GetPlayerPropertiesJoin(identifier.c_str()));
    }
    // Goes through the leaderboard's property join, so the leaderboards have to be loaded first;
    // callers run start() before using it.
    platform::LeaderboardPtr leaderboard(const std::string& id) {
        return qz::GameCenterLeaderboard::findLeaderboardEqual(join(id));
    }
};

// ---- refusals -------------------------------------------------------------------------------

TEST_F(EntriesTest, PlayerScopeLoadsAreRefusedInTheirOrder) {
    const std::string op = "Unity_LoadEntriesForPlayerScope - ";
    // Hash code and start event are sent before any check. A refused request therefore still gives
    // the game a complete sequence: started, the error line, then completed with false.
    const Strings opening{lb("SetHashCode", "21"), lb("LoadEntriesForPlayerScopeStarted", "")};
    const std::string done = lb("LoadEntriesForPlayerScopeCompleted", "false");
    signIn();
    // timeline() returns the events since the previous call and forgets them, so a call whose
    // result is dropped, like this one, clears away the setup.
    timeline();

    registerChannelOnly();
    // The leaderboard join is null as well, yet the missing initialisation is what gets reported,
    // which fixes that check as the earlier one.
    Unity_LoadEntriesForPlayerScope(21, 0, 2, 1, 10, nullptr);
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op + "GameCenterLeaderboard is not initialised yet."), done}));

    initialiseLeaderboards();
    loadLeaderboards();
    act(R"({"action":"signOut"})");
    timeline();
    // The join is a valid one here, so being signed out is the only reason left to refuse.
    Unity_LoadEntriesForPlayerScope(21, 0, 2, 1, 10, join("high_score").c_str());
    EXPECT_EQ(timeline(), (opening + Strings{err(kLB + op + "Player is not authenticated to GC."), done}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    Unity_LoadEntriesForPlayerScope(21, 0, 2, 1, 10, nullptr);
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op + "propertiesJoinToIdentifyLeaderboard is nil."), done}));

    // Non-null, but equal to no loaded leaderboard's join. The lookup takes the whole text, and
    // the error line repeats it unchanged.
    Unity_LoadEntriesForPlayerScope(21, 0, 2, 1, 10, "high_score|High Score|1||(null)|(null)|0");
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op +
                                     "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:"
                                     "high_score|High Score|1||(null)|(null)|0."),
                                 done}));
    // None of the refusals above left a request waiting in the simulator.
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

// The checks run in this order: initialised, signed in, identifiers present, leaderboard join
// present, leaderboard found, players found. Most calls below also break a later rule, so the line
// they produce shows which check came first.
TEST_F(EntriesTest, ChosenPlayerLoadsAreRefusedInTheirOrderAndFindTheLeaderboardBeforeAnyPlayer) {
    // The lines name the player-scope operation.
    const std::string op = "Unity_LoadEntriesForPlayerScope - ";
    const Strings opening{lb("SetHashCode", "22"), lb("LoadEntriesForPlayersStarted", "")};
    const std::string done = lb("LoadEntriesForPlayersCompleted", "false");
    signIn();
    timeline();

    registerChannelOnly();
    Unity_LoadEntriesForPlayers(22, nullptr, 2, nullptr);
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op + "GameCenterLeaderboard is not initialised yet."), done}));

    initialiseLeaderboards();
    loadLeaderboards();
    // Taken while signed in and kept, because the calls further down need the same join after the
    // player has signed out and in again.
    const std::string highScore = join("high_score");
    act(R"({"action":"signOut"})");
    timeline();
    Unity_LoadEntriesForPlayers(22, "A:_ann", 2, highScore.c_str());
    EXPECT_EQ(timeline(), (opening + Strings{err(kLB + op + "Player is not authenticated to GC."), done}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    // Both texts are null; the identifiers are the ones reported, so they are checked before the
    // leaderboard join.
    Unity_LoadEntriesForPlayers(22, nullptr, 2, nullptr);
    EXPECT_EQ(timeline(), (opening + Strings{err(kLB + op + "identifiersJoin is nil."), done}));

    Unity_LoadEntriesForPlayers(22, "A:_ann", 2, nullptr);
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op + "propertiesJoinToIdentifyLeaderboard is nil."), done}));

    // Neither the player nor the leaderboard exists. The leaderboard is named in the error, so it
    // is looked up before any identifier is.
    Unity_LoadEntriesForPlayers(22, "ghost", 2, "nothing");
    EXPECT_EQ(
        timeline(),
        (opening +
         Strings{err(kLB + op + "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:nothing."),
                 done}));

    // The first identifier without a player is named; the ones after it are not looked at.
    Unity_LoadEntriesForPlayers(22, "A:_ann|ghost|ghost2", 2, highScore.c_str());
    EXPECT_EQ(timeline(),
              (opening + Strings{err(kLB + op + "Player not found with identifier:ghost."), done}));

    // The empty join names one empty identifier.
    Unity_LoadEntriesForPlayers(22, "", 2, highScore.c_str());
    EXPECT_EQ(timeline(), (opening + Strings{err(kLB + op + "Player not found with identifier:."), done}));

    EXPECT_EQ(QZSim_PendingCount(), 0);
}

// The getter has no completion event to report a refusal with, so it returns -1 and writes an
// error line. A count of 0 is an ordinary answer and comes without a line.
TEST_F(EntriesTest, TheTotalPlayerCountGetterRefusesUntilUsableAndStartsAtZero) {
    const std::string op = "Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount - ";
    signIn();
    timeline();
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), -1);
    EXPECT_EQ(timeline(), (Strings{err(kLB + op + "GameCenterLeaderboard is not initialised yet.")}));

    initialiseLeaderboards();
    act(R"({"action":"signOut"})");
    timeline();
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), -1);
    EXPECT_EQ(timeline(), (Strings{err(kLB + op + "Player is not authenticated to GC.")}));

    act(R"({"action":"signIn"})");
    pump();
    timeline();
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 0);
    EXPECT_EQ(timeline(), (Strings{}));
}

// ---- successful loads on both generations ---------------------------------------------------------

struct GenerationCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores; hence "macOS10_15" with no dot.
    const char* name;
    const char* version;
    // Pointers to the constants above rather than copies, so that a test can tell the generation
    // by comparing addresses.
    const Variant* scope;
    const Variant* players;
};

// EntriesTest already brings in GoogleTest's Test base, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class EntriesGenerationTest : public EntriesTest, public ::testing::WithParamInterface<GenerationCase> {};

INSTANTIATE_TEST_SUITE_P(Generations, EntriesGenerationTest,
                         ::testing::Values(GenerationCase{"macOS14", "14.4.0", &kScope14, &kPlayers14},
                                           GenerationCase{"macOS10_15", "10.15.7", &kScopeOld, &kPlayersOld}),
                         [](const ::testing::TestParamInfo<GenerationCase>& info) {
                             return info.param.name;
                         });

TEST_P(EntriesGenerationTest, APlayerScopeLoadFlagsTheLocalRankAndRegistersEveryOtherPlayer) {
    setSystemVersion(GetParam().version);
    start();
    const Variant& v = *GetParam().scope;

    // After the hash code come the two scopes, then the first position and the number of entries:
    // 1 and 10 ask for positions 1 to 10, of which the board fills four.
    Unity_LoadEntriesForPlayerScope(23, 0, 2, 1, 10, join("high_score").c_str());
    // Nothing but the opening may appear before pump() runs the platform's answer. The completion
    // then sends the hash code again, so the game can match the events to its request even when
    // loads overlap.
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "23"), lb("LoadEntriesForPlayerScopeStarted", "")}));
    pump();
    // Cat ties with Ann at rank 2 and is flagged too.
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "23")} + localLines(v, kAnn) + entryLines(v, kBob, false) +
               entryLines(v, kAnn, true) + entryLines(v, kCat, true) + entryLines(v, kDan, false) +
               Strings{log(v.op + " - " + v.unit + " 4 loaded for leaderboard high_score."),
                       lb(v.completed, "true")}));

    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);
    // A player is found under the exact join sent with its entry, flag included: Bob and Dan under
    // "false", Cat under "true" because of the tie.
    EXPECT_EQ(playerJoin(kBob.join(false)), "A:_bob|Bob");
    EXPECT_EQ(playerJoin(kCat.join(true)), "A:_cat|Cat");
    EXPECT_EQ(playerJoin(kDan.join(false)), "A:_dan|Dan");
    // The local player stays registered under its game player ID only.
    timeline();
    EXPECT_EQ(playerJoin(kAnn.join(true)), "<NULL>");
    EXPECT_EQ(playerJoin("A:_ann"), "A:_ann|Ann");
    // Bob, Cat and Dan under their joins, plus Ann under her game player ID.
    EXPECT_EQ(qz::RegisteredPlayerCount(), 4);
}

// Ann is still at rank 2 and so is Cat, but without a formatted score her entry does not count as
// the local one. No local event is sent and both rows carry false, even Ann's own.
TEST_P(EntriesGenerationTest, ALocalEntryWithoutAFormattedScoreIsNotTheLocalEntryAndFlagsNoTies) {
    std::string world = kLeaderboardWorld;
    const std::string annsText = R"("date": "2024-03-02T10:00:00Z", "formattedScore": "200 pts")";
    // Guards the replacement below: if the world's text changes, the test stops here instead of
    // running into an exception from replace().
    ASSERT_NE(world.find(annsText), std::string::npos);
    world.replace(world.find(annsText), annsText.size(),
                  R"("date": "2024-03-02T10:00:00Z", "formattedScore": null)");
    loadWorld(world);
    setSystemVersion(GetParam().version);
    start();
    const Variant& v = *GetParam().scope;

    // The missing text is printed as "(null)" in the log line and in the join alike, so changing
    // this one field is enough for both expectations.
    Row annWithout = kAnn;
    annWithout.formatted = "(null)";
    Unity_LoadEntriesForPlayerScope(27, 0, 2, 1, 10, join("high_score").c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "27"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                   lb("SetHashCode", "27")} +
                           entryLines(v, kBob, false) + entryLines(v, annWithout, false) +
                           entryLines(v, kCat, false) + entryLines(v, kDan, false) +
                           Strings{log(v.op + " - " + v.unit + " 4 loaded for leaderboard high_score."),
                                   lb(v.completed, "true")}));
}

TEST_P(EntriesGenerationTest, APlayerScopeLoadPassesScopesAndRangeToThePlatform) {
    setSystemVersion(GetParam().version);
    start();
    const Variant& v = *GetParam().scope;

    // Ranks 2 and 3 of the friends board: Ann's friends are Bob only, so Game Center has nothing
    // at those ranks beyond Ann's own.
    Unity_LoadEntriesForPlayerScope(24, 1, 2, 2, 2, join("high_score").c_str());
    pump();
    const Strings events = timeline();
    ASSERT_FALSE(events.empty());
    // Only the closing event is checked for the friends board; the proof that the scope reached
    // the platform is the total below.
    EXPECT_EQ(events.back(), lb(v.completed, "true"));
    // The friends board holds two players, Ann and Bob, against four on the global one.
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 2);

    // The same range on the global board. It counts positions, not ranks: positions 2 and 3 are
    // Ann and Cat, although both have rank 2.
    Unity_LoadEntriesForPlayerScope(25, 0, 2, 2, 2, join("high_score").c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "25"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                   lb("SetHashCode", "25")} +
                           localLines(v, kAnn) + entryLines(v, kAnn, true) + entryLines(v, kCat, true) +
                           Strings{log(v.op + " - " + v.unit + " 2 loaded for leaderboard high_score."),
                                   lb(v.completed, "true")}));
    // The total is the size of the board, not the number of entries loaded, which was two.
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);
}

TEST_P(EntriesGenerationTest, AChosenPlayerLoadCountsTheRequestedPlayersAndLeavesTheTotalAlone) {
    setSystemVersion(GetParam().version);
    start();
    const Variant& v = *GetParam().players;
    // Prepares both things the test relies on: it registers Bob under his entry's join, so the
    // join can serve as an identifier, and it sets the total to 4 although only one entry is
    // loaded.
    Unity_LoadEntriesForPlayerScope(26, 0, 2, 1, 1, join("high_score").c_str());
    pump();
    timeline();
    ASSERT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);

    // Bob named by his entry's join, twice, and Ann by her game player ID: Game Center answers once
    // per player, the closing line counts the three requested.
    const std::string identifiers = kBob.join(false) + "|A:_ann|" + kBob.join(false);
    Unity_LoadEntriesForPlayers(27, identifiers.c_str(), 2, join("high_score").c_str());
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "27"), lb("LoadEntriesForPlayersStarted", "")}));
    pump();
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "27")} + localLines(v, kAnn) + entryLines(v, kBob, false) +
               entryLines(v, kAnn, true) +
               Strings{log(v.op + " - " + v.unit + " 2 loaded of players 3 for leaderboard high_score."),
                       lb(v.completed, "true")}));
    // Still 4 from the player-scope load, not the 2 just loaded: a chosen-player load does not
    // write the total.
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);
}

TEST_P(EntriesGenerationTest, APlatformErrorChangesNeitherCountNorCachesNorRegistry) {
    setSystemVersion(GetParam().version);
    start();
    // The name of the operation to fail depends on the generation. The newer interface has one for
    // each kind of load, while the older one uses "loadScores" for both.
    const bool modern = GetParam().scope == &kScope14;
    Unity_LoadEntriesForPlayerScope(28, 0, 2, 1, 10, join("high_score").c_str());
    pump();
    timeline();

    act(failNext(modern ? "loadEntriesForPlayerScope" : "loadScores"));
    // Asks for one entry where the load before asked for ten. Had the failed load touched the
    // cache, its list could not still hold four identifiers at the end.
    Unity_LoadEntriesForPlayerScope(29, 0, 2, 1, 1, join("high_score").c_str());
    pump();
    // The error line of a player-scope load names the same operation on both generations. The
    // chosen-player line further down does not: it switches to "loadScoresForPlayers" on the older
    // one.
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "29"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                   lb("SetHashCode", "29"),
                                   err(kLB + "loadEntriesForPlayerScope - Operation finished with an error.",
                                       communicationsError()),
                                   lb("LoadEntriesForPlayerScopeCompleted", "false")}));

    act(failNext(modern ? "loadEntriesForPlayers" : "loadScores"));
    Unity_LoadEntriesForPlayers(30, "A:_ann", 2, join("high_score").c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "30"), lb("LoadEntriesForPlayersStarted", ""),
                                   lb("SetHashCode", "30"),
                                   err(kLB + (modern ? "loadEntriesForPlayers" : "loadScoresForPlayers") +
                                           " - Operation finished with an error.",
                                       communicationsError()),
                                   lb("LoadEntriesForPlayersCompleted", "false")}));

    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);
    EXPECT_EQ(playerJoin(kDan.join(false)), "A:_dan|Dan");
    EXPECT_EQ(qz::RegisteredPlayerCount(), 4);
    // Four identifiers for the four loaded entries, Ann's included. That the registry also holds
    // four is a different sum: three joins and Ann's game player ID.
    EXPECT_EQ(qz::m_loadEntriesForPlayerScopePlayerIdentifiers->at("high_score")->size(), 4u);
}

// ---- the local entry and its flag, fed directly -----------------------------------------------------

TEST_F(EntriesTest, OnlyALocalEntryWithAFormattedScoreAndANonZeroRankFlagsEntries) {
    start();
    const platform::LeaderboardPtr highScore = leaderboard("high_score");
    ASSERT_TRUE(highScore);
    auto eve = std::make_shared<StandInPlayer>("A:_eve", "Eve");
    // Builds one of Eve's entries with only rank and formatted score varying. The date counts
    // seconds from the start of 2001 in UTC: 731592000 / 86400 = 8467.5 days, which is noon on 8
    // March 2024, as the expected texts show.
    auto entry = [&](int64_t rank, std::optional<std::string> formatted) {
        return std::make_shared<StandInEntry>(
            StandInFields{3, 731592000.0, std::move(formatted), rank, 10, eve});
    };
    // What the two listed entries must send in every case. Both end in false, whatever local entry
    // is passed.
    const std::string at0 = "3|2024-03-08T12:00:00Z|10|0|10|false";
    const std::string at2 = "3|2024-03-08T12:00:00Z|10|2|10|false";
    // Only the events added by the local entry differ from case to case; the rest of the timeline
    // is written once in the loop.
    struct Case {
        const char* what;
        platform::LeaderboardEntryPtr local;
        Strings localEvents;
    };
    // The second case has rank 2 like one of the listed entries, so only its missing score text
    // keeps that entry unflagged. The third is reported as the local entry with true, yet the
    // listed entry at rank 0 stays false: two zero ranks are not a tie.
    const Case cases[] = {
        {"no local entry", nullptr, {}},
        {"a local entry without formatted score", entry(2, std::nullopt), {}},
        {"a local entry at rank 0",
         entry(0, "10"),
         {"log " + kLB +
              "loadEntriesForPlayerScope - localPlayerEntry.context:3 localPlayerEntry.date:2024-03-08 "
              "12:00:00 +0000 "
              "localPlayerEntry.formattedScore:10 localPlayerEntry.rank:0 localPlayerEntry.score:10.",
          lb("LoadLocalEntryForPlayerScope", "3|2024-03-08T12:00:00Z|10|0|10|true")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called directly, without a request before it, so the timeline has no start event and
        // begins with the hash code. The last argument is the error; null makes this a success.
        qz::LoadEntriesForPlayerScopeCompleted(
            31, highScore, false, c.local,
            std::vector<platform::LeaderboardEntryPtr>{entry(0, "10"), entry(2, "10")}, 2, nullptr);
        EXPECT_EQ(
            timeline(),
            (Strings{lb("SetHashCode", "31")} + c.localEvents +
             Strings{log("loadEntriesForPlayerScope - leaderboardEntry.context:3 "
                         "leaderboardEntry.date:2024-03-08 "
                         "12:00:00 +0000 leaderboardEntry.formattedScore:10 leaderboardEntry.rank:0 "
                         "leaderboardEntry.score:10."),
                     log("loadEntriesForPlayerScope - player.gamePlayerID:A:_eve player.displayName:Eve."),
                     lb("LoadEntryForPlayerScope", at0),
                     log("loadEntriesForPlayerScope - leaderboardEntry.context:3 "
                         "leaderboardEntry.date:2024-03-08 "
                         "12:00:00 +0000 leaderboardEntry.formattedScore:10 leaderboardEntry.rank:2 "
                         "leaderboardEntry.score:10."),
                     log("loadEntriesForPlayerScope - player.gamePlayerID:A:_eve player.displayName:Eve."),
                     lb("LoadEntryForPlayerScope", at2),
                     log("loadEntriesForPlayerScope - Entries 2 loaded for leaderboard high_score."),
                     lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    }
}

// A missing list without an error counts as a successful load of zero entries: the players of the
// previous load are dropped and the total becomes 0.
TEST_F(EntriesTest, ASuccessfulLoadWithoutAListStillEmptiesTheCacheList) {
    start();
    Unity_LoadEntriesForPlayerScope(32, 0, 2, 1, 10, join("high_score").c_str());
    pump();
    timeline();
    // Bob has to be registered first, or the count of one further down would prove nothing about
    // removal.
    ASSERT_EQ(playerJoin(kBob.join(false)), "A:_bob|Bob");

    qz::LoadEntriesForPlayerScopeCompleted(33, leaderboard("high_score"), false, nullptr, std::nullopt, 0,
                                           nullptr);
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "33"),
                       log("loadEntriesForPlayerScope - Entries 0 loaded for leaderboard high_score."),
                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    EXPECT_EQ(qz::RegisteredPlayerCount(), 1);  // the local player only
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 0);
    // The leaderboard's list is emptied but not erased; at() would throw if the key were gone.
    EXPECT_TRUE(qz::m_loadEntriesForPlayerScopePlayerIdentifiers->at("high_score")->empty());
}

// ---- interleavings --------------------------------------------------------------------------------

TEST_F(EntriesTest, OfTwoOutstandingLoadsOfTheSameKindTheLaterCompletionRemovesThePlayersOfTheEarlier) {
    start();
    Unity_LoadEntriesForPlayerScope(34, 0, 2, 1, 1, join("high_score").c_str());  // Bob
    Unity_LoadEntriesForPlayerScope(35, 0, 2, 4, 1, join("high_score").c_str());  // Dan
    SetDevelopmentBuild(0);
    // The index picks a request from the queue, so 1 completes Dan's load first. Bob's then moves
    // to index 0 and completes last, although it was requested first.
    ASSERT_TRUE(QZSim_RunPending(1));
    ASSERT_TRUE(QZSim_RunPending(0));
    timeline();
    EXPECT_EQ(playerJoin(kBob.join(false)), "A:_bob|Bob");
    // Bob's completion replaced the list that Dan's had just written, and with it went Dan's
    // registration. The order of completion decides, not the order of the requests.
    EXPECT_EQ(playerJoin(kDan.join(false)), "<NULL>");
    // Ann under her game player ID and Bob under his join.
    EXPECT_EQ(qz::RegisteredPlayerCount(), 2);

    // A chosen-player load keeps its own list: the player-scope list and its players stay.
    Unity_LoadEntriesForPlayers(36, "A:_ann", 2, join("high_score").c_str());
    pump();
    EXPECT_EQ(playerJoin(kBob.join(false)), "A:_bob|Bob");
}

TEST_F(EntriesTest, ACompletionAfterDeinitialiseStillReportsAndRecordsItsPlayersInNoCache) {
    start();
    Unity_LoadEntriesForPlayerScope(37, 0, 2, 1, 1, join("high_score").c_str());
    // Falls between request and completion on purpose: the request is already with the platform
    // and is not cancelled by this call.
    Unity_DeinitialiseGameCenterLeaderboards();
    timeline();
    pump();
    // No separator any more: the join's fields run together.
    const std::string bob = "72024-03-01T10:00:00Z300 pts1300false";
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "37"),
                       log("loadEntriesForPlayerScope - localPlayerEntry.context:0 "
                           "localPlayerEntry.date:2024-03-02 10:00:00 +0000 "
                           "localPlayerEntry.formattedScore:200 pts "
                           "localPlayerEntry.rank:2 localPlayerEntry.score:200."),
                       lb("LoadLocalEntryForPlayerScope", "02024-03-02T10:00:00Z200 pts2200true")} +
               Strings{fieldsLine(kScope14, "leaderboardEntry", kBob),
                       log("loadEntriesForPlayerScope - player.gamePlayerID:A:_bob player.displayName:Bob."),
                       lb("LoadEntryForPlayerScope", bob),
                       log("loadEntriesForPlayerScope - Entries 1 loaded for leaderboard high_score."),
                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    // The player is registered under the join exactly as the game received it, so the game can
    // still look Bob up.
    EXPECT_EQ(playerJoin(bob), "A:_bob|Bob");
    // The completion does not create the cache again; it stays without a value, as deinitialising
    // left it.
    EXPECT_FALSE(qz::m_loadEntriesForPlayerScopePlayerIdentifiers.has_value());
}

// Each load replaces the players its predecessor of the same kind registered. Without that
// removal, registrations could pile up over a thousand rounds; with it the counts are those of a
// single round.
TEST_F(EntriesTest, AThousandLoadsOfTheSamePageKeepOnePageOfPlayersRegistered) {
    start();
    SetDevelopmentBuild(0);
    for (int i = 0; i < 1000; ++i) {
        Unity_LoadEntriesForPlayerScope(i, 0, 2, 1, 10, join("high_score").c_str());
        Unity_LoadEntriesForPlayers(i, "A:_ann", 2, join("high_score").c_str());
        pump();
    }
    // Bob, Cat and Dan under their joins, Ann under her game player ID.
    EXPECT_EQ(qz::RegisteredPlayerCount(), 4);
    // As many observers as registered players, so removing a player has to take its observer
    // along.
    EXPECT_EQ(qz::RegisteredObserverCount(), 4);
    EXPECT_EQ(qz::m_loadEntriesForPlayerScopePlayerIdentifiers->at("high_score")->size(), 4u);
    // Ann's entry is listed here although she is not registered under its join, so a list can hold
    // an identifier that adds nothing to the registry.
    EXPECT_EQ(qz::m_loadEntriesForPlayersPlayerIdentifiers->at("high_score")->size(), 1u);
}

// ---- the older interface's loaders ------------------------------------------------------------------

class OlderLoadersTest : public EntriesTest {
  protected:
    // The base set-up runs first, then the version is changed, and only then does start() run, so
    // each test in this class begins on the older interface with everything loaded.
    void SetUp() override {
        EntriesTest::SetUp();
        setSystemVersion("10.15.7");
        start();
    }
};

// The error a loader hands on when the platform returns no query object. It comes from the core's
// own domain, not from Game Center, and the tests below expect it in the error line.
const platform::ErrorPtr kNoQuery =
    platform::makeError("QZMacCoreErrorDomain", -1,
                        {{platform::kLocalizedDescriptionKey, "The platform gave no leaderboard query."}});

// Both loaders create their first query with initWithPlayers, so failing that one call stops
// either of them before anything is sent.
TEST_F(OlderLoadersTest, AMissingFirstQueryEndsTheRequestWithFalse) {
    act(R"({"action":"failNext","operation":"GKLeaderboard.initWithPlayers"})");
    // There is no pump() before the timeline is read: with no query to wait for, the completion
    // runs inside this call, right after the start event.
    Unity_LoadEntriesForPlayerScope(40, 0, 2, 1, 10, join("high_score").c_str());
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "40"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "40"),
                 err(kLB + "loadEntriesForPlayerScope - Operation finished with an error.", kNoQuery),
                 lb("LoadEntriesForPlayerScopeCompleted", "false")}));

    act(R"({"action":"failNext","operation":"GKLeaderboard.initWithPlayers"})");
    Unity_LoadEntriesForPlayers(41, "A:_ann", 2, join("high_score").c_str());
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "41"), lb("LoadEntriesForPlayersStarted", ""), lb("SetHashCode", "41"),
                 err(kLB + "loadScoresForPlayers - Operation finished with an error.", kNoQuery),
                 lb("LoadEntriesForPlayersCompleted", "false")}));
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(OlderLoadersTest, AMissingSecondQueryEndsTheRequestWithFalse) {
    // The player-scope loader creates its second query with plain init, so the failure can be
    // armed before the request: the first query does not use it up.
    act(R"({"action":"failNext","operation":"GKLeaderboard.init"})");
    Unity_LoadEntriesForPlayerScope(42, 0, 2, 1, 10, join("high_score").c_str());
    pump();
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "42"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "42"),
                 err(kLB + "loadEntriesForPlayerScope - Operation finished with an error.", kNoQuery),
                 lb("LoadEntriesForPlayerScopeCompleted", "false")}));

    // The chosen-player loader makes both of its queries with initWithPlayers: fail the second.
    Unity_LoadEntriesForPlayers(43, "A:_ann", 2, join("high_score").c_str());
    // Armed only after the request. The first query has been created by then, so the failure hits
    // the second one, which is created when pump() completes the first.
    act(R"({"action":"failNext","operation":"GKLeaderboard.initWithPlayers"})");
    pump();
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "43"), lb("LoadEntriesForPlayersStarted", ""), lb("SetHashCode", "43"),
                 err(kLB + "loadScoresForPlayers - Operation finished with an error.", kNoQuery),
                 lb("LoadEntriesForPlayersCompleted", "false")}));
    // Neither failed load has written a total.
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 0);
}

TEST_F(OlderLoadersTest, TheLoadersRunTheirTwoQueriesOneAfterTheOther) {
    platform::ScorePtr local;
    std::optional<std::vector<platform::ScorePtr>> scores;
    // Starts at -1 so that a total the loader really reported can be told from the initial value.
    int64_t total = -1;
    platform::ErrorPtr error;
    int calls = 0;
    // The handler writes to the locals by reference, so both queries have to finish before the
    // test returns; the two runs below see to that.
    qz::GameCenterLeaderboard::loadScoresForPlayerScope(
        platform::current().localPlayer(), "high_score", 0, 2, {1, 2},
        [&](platform::ScorePtr l, std::optional<std::vector<platform::ScorePtr>> s, int64_t t,
            platform::ErrorPtr e) {
            ++calls;
            local = l;
            scores = s;
            total = t;
            error = e;
        });
    // One request is waiting, not two: the second query is sent only from the completion of the
    // first. After the first run the queue therefore looks the same, and the handler has not been
    // called yet.
    EXPECT_EQ(snapshot()["pending"], nlohmann::json::array({"loadScores"}));
    ASSERT_TRUE(QZSim_RunPending(0));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(snapshot()["pending"], nlohmann::json::array({"loadScores"}));
    ASSERT_TRUE(QZSim_RunPending(0));
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(error);
    ASSERT_TRUE(local);
    // Ann's own score, from the first query. The list below comes from the second: positions 1 and
    // 2, with 300 and 200 points.
    EXPECT_EQ(local->value(), 200);
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->size(), 2u);
    EXPECT_EQ((*scores)[0]->value(), 300);
    EXPECT_EQ((*scores)[1]->value(), 200);
    // The size of the whole board again, although the range asked for two scores.
    EXPECT_EQ(total, 4);
}

TEST_F(OlderLoadersTest, AnErrorOfTheFirstQueryIsHandedOnWithoutTheSecond) {
    act(failNext("loadScores"));
    int calls = 0;
    platform::ErrorPtr error;
    qz::GameCenterLeaderboard::loadScoresForPlayers(
        platform::current().localPlayer(), "high_score", {platform::current().localPlayer()}, 2,
        [&](platform::ScorePtr l, std::optional<std::vector<platform::ScorePtr>> s, platform::ErrorPtr e) {
            ++calls;
            EXPECT_FALSE(l);
            EXPECT_FALSE(s);
            error = e;
        });
    // pump() returns how many requests it ran. One means the failed first query was not followed
    // by another, and the handler still ran exactly once.
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
}

TEST_F(OlderLoadersTest, OnlyASingleScoreFromTheFirstQueryIsTheLocalPlayers) {
    // Only the value differs between these scores; the player is left null because picking the
    // local score does not need it.
    auto score = [](int64_t value) {
        return std::make_shared<StandInScore>(StandInFields{0, 0.0, "x", 1, value, nullptr});
    };
    const platform::ScorePtr one = score(1);
    EXPECT_FALSE(qz::LocalPlayerScoreOf(std::nullopt));
    EXPECT_FALSE(qz::LocalPlayerScoreOf(std::vector<platform::ScorePtr>{}));
    EXPECT_EQ(qz::LocalPlayerScoreOf(std::vector<platform::ScorePtr>{one}), one);
    // Two scores do not tell which one is the local player's, so neither is taken, not even the
    // first.
    EXPECT_FALSE(qz::LocalPlayerScoreOf(std::vector<platform::ScorePtr>{one, score(2)}));

    // Ann has no score on weekly_best: no local entry, nothing flagged.
    Unity_LoadEntriesForPlayerScope(44, 0, 2, 1, 10, join("weekly_best").c_str());
    pump();
    // Cat's score on weekly_best differs from the one on high_score, so it needs a row of its own.
    // It is the only entry there, and with no local entry to tie with it stays unflagged.
    const Row cat{"1", "2024-03-05T10:00:00Z", "2024-03-05 10:00:00 +0000", "40", "1", "40", "A:_cat", "Cat"};
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "44"), lb("LoadEntriesForPlayerScopeStarted", ""),
                       lb("SetHashCode", "44")} +
               entryLines(kScopeOld, cat, false) +
               Strings{log("loadScoresWithCompletionHandler - Scores 1 loaded for leaderboard weekly_best."),
                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
}

}  // namespace
}  // namespace qztest::requests
