// The leaderboard module's initialise, deinitialise, its two queries and loading the game's
// leaderboards, driven through the exported functions against a small simulated world.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCoreSim.h"
#include "leaderboard_identity_fakes.h"
#include "platform/Platform.h"
#include "support/ParamName.h"
#include "support/Timeline.h"

namespace {

using qz::GameCenterLeaderboard;
using qztest::logErrorLine;
using qztest::Timeline;
using Lines = std::vector<std::string>;

// A recurring leaderboard with fractional dates, a classic one in a group and an untitled one.
constexpr const char* kWorld = R"({
  "system": {"version": "14.4.0"},
  "leaderboards": [
    {"id": "weekly_best", "title": "Weekly Best", "type": 1, "groupIdentifier": null,
     "startDate": "2024-03-04T09:00:00.600Z", "nextStartDate": "2024-03-11T09:00:00.600Z", "duration": 604800},
    {"id": "high_score", "title": "High Score", "type": 0, "groupIdentifier": "grp.main"},
    {"id": "laps", "title": "Laps", "type": 0}
  ]
})";

// The join lists ID, title, type, group, start date, next start date and duration. A leaderboard
// with no group leaves that field empty, hence the double separator, while a missing date is
// written as (null). The fraction of a second is dropped: 09:00:00.600Z in the world becomes
// 09:00:00Z here.
const std::string kWeeklyJoin = "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";
const std::string kHighJoin = "high_score|High Score|0|grp.main|(null)|(null)|0";
const std::string kLapsJoin = "laps|Laps|0||(null)|(null)|0";
// Before macOS 11 the type, both dates and the duration are written as (null), even for
// weekly_best, whose world entry has all four. The group field keeps its rule: empty when there is
// none.
const std::string kWeeklyJoinOld = "weekly_best|Weekly Best|(null)||(null)|(null)|(null)";
const std::string kHighJoinOld = "high_score|High Score|(null)|grp.main|(null)|(null)|(null)";
const std::string kLapsJoinOld = "laps|Laps|(null)||(null)|(null)|(null)";

// The log line formats the same values differently from the join: a missing group is (null)
// instead of empty, dates carry a +0000 offset and the duration has six decimals.
const std::string kWeeklyLog =
    "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - "
    "leaderboard.baseLeaderboardID:weekly_best "
    "leaderboard.title:Weekly Best leaderboard.type:1 leaderboard.groupIdentifier:(null) "
    "leaderboard.startDate:2024-03-04 09:00:00 +0000 leaderboard.nextStartDate:2024-03-11 09:00:00 +0000 "
    "leaderboard.duration:604800.000000.";
const std::string kHighLog =
    "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - leaderboard.baseLeaderboardID:high_score "
    "leaderboard.title:High Score leaderboard.type:0 leaderboard.groupIdentifier:grp.main "
    "leaderboard.startDate:(null) leaderboard.nextStartDate:(null) leaderboard.duration:0.000000.";
const std::string kLapsLog =
    "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - leaderboard.baseLeaderboardID:laps "
    "leaderboard.title:Laps leaderboard.type:0 leaderboard.groupIdentifier:(null) "
    "leaderboard.startDate:(null) "
    "leaderboard.nextStartDate:(null) leaderboard.duration:0.000000.";

// The count is the number of leaderboards the platform answered with, which can be higher than the
// number reported to the callback; the filtering test before macOS 11 expects 3 here with one
// report.
std::string loadedLine(const char* generation, int count) {
    return std::string("log [GameCenterLeaderboard] [Native] ") + generation + " - Leaderboards loaded " +
           std::to_string(count) + ".";
}
// The group goes in exactly as given, so callers pass the text "(null)" for a leaderboard without
// one.
std::string oldLog(const std::string& identifier, const std::string& title, const std::string& group) {
    return "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithCompletionHandler - "
           "leaderboard.identifier:" +
           identifier + " leaderboard.title:" + title + " leaderboard.groupIdentifier:" + group + ".";
}

// The two refusal texts carry no "log " prefix because they are error lines; logErrorLine turns
// them into the form the timeline holds.
const std::string kNotInitialised =
    "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - GameCenterLeaderboard is not initialised yet.";
const std::string kNotAuthenticated =
    "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Player is not authenticated to GC.";
const std::string kAuthenticatedTrue =
    "log [GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - Authenticated to GC: "
    "TRUE.";
const std::string kDeinitialised =
    "log [GameCenterLeaderboard] [Native] Unity_DeinitialiseGameCenterLeaderboards - Deinitialised.";

// A second channel, to tell which callback an event reached.
void otherChannel(const char* eventName, const char* payload) {
    // The "other " prefix is what separates these events from the "lb " ones recorded by
    // Timeline::leaderboardEvent.
    Timeline::get().add(std::string("other ") + eventName + "(" + payload + ")");
}

// Shared setup for the tests on kWorld. Calling timeline() hands over the lines recorded so far
// and clears them, so each expectation covers only what happened since the previous call, and a
// bare timeline() throws away lines a test does not care about.
class LeaderboardLifecycleTest : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override { return kWorld; }

    void SetUp() override {
        PluginTest::SetUp();
        // With this on, the "log " lines are written. The tests below expect them in exact
        // positions, so tests that reset all modules set it again before going on.
        SetDevelopmentBuild(1);
    }

    // The version is pasted between two raw string pieces without escaping, so it must not contain
    // quotes or backslashes.
    void setVersion(const std::string& version) {
        act(R"({"action": "setSystemVersion", "version": ")" + version + R"("})");
    }

    // Expects a signed-in player and an already emptied timeline, since the comparison allows
    // exactly one line. It also uses up that line, so tests continue with an empty timeline. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void initialise() {
        Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "|");
        ASSERT_EQ(timeline(), Lines{kAuthenticatedTrue});
    }

    // Gives null both when the module has no map and when the ID is absent; tests that need to
    // tell these apart look at the map itself. It uses find because operator[] would insert an
    // entry and upset the size checks.
    static platform::LeaderboardPtr cached(const std::string& id) {
        if (!qz::m_loadedLeaderboards) return nullptr;
        auto found = qz::m_loadedLeaderboards->find(id);
        return found == qz::m_loadedLeaderboards->end() ? nullptr : found->second;
    }

    // A refused load still sends its start and its completion, but with a single SetHashCode,
    // since both are sent within the call. The hash code is fixed at 5, so callers must have
    // requested with 5.
    static Lines refused(const std::string& line) {
        return {"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", logErrorLine(line),
                "lb LoadLeaderboardsCompleted(false)"};
    }
};

TEST_F(LeaderboardLifecycleTest, InitialiseRefusesMissingArgumentsAndASecondCall) {
    Unity_InitialiseGameCenterLeaderboards(nullptr, "|");
    Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, nullptr);
    EXPECT_EQ(timeline(),
              (Lines{logErrorLine("[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards "
                                  "- unityCallback is nil."),
                     logErrorLine("[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards "
                                  "- separator is nil.")}));
    // A refused call must leave nothing half set, or the valid initialisation below would be
    // turned away as a second one.
    EXPECT_FALSE(qz::m_gameCenterLeaderboard);
    EXPECT_FALSE(qz::m_loadedLeaderboards);
    EXPECT_EQ(qz::m_unityGameCenterLeaderboardCallback, nullptr);

    initialise();
    // Both arguments differ from the first call so that either one being taken over would show.
    // With "," as the separator, the join below would split into laps and high_score and report
    // two leaderboards instead of none.
    Unity_InitialiseGameCenterLeaderboards(&otherChannel, ",");
    EXPECT_EQ(timeline(),
              Lines{logErrorLine("[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards "
                                 "- GameCenterLeaderboard is already initialised.")});
    // The first callback and separator stay: the join a,b is one unknown ID, and events reach "lb".
    Unity_LoadLeaderboards(5, "laps,high_score");
    pump();
    EXPECT_EQ(timeline(),
              (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)",
                     loadedLine("loadLeaderboardsWithIDs", 0), "lb LoadLeaderboardsCompleted(true)"}));
}

// Being signed out does not stop initialisation; it only changes the logged state to FALSE.
TEST_F(LeaderboardLifecycleTest, InitialiseLogsTheSignedOutStateAndAcceptsAnEmptySeparator) {
    act(R"({"action": "signOut"})");
    timeline();
    Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "");
    EXPECT_EQ(timeline(),
              Lines{"log [GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - "
                    "Authenticated to GC: FALSE."});
    // An empty separator is stored as an empty string, which is different from having no
    // separator; only a null pointer is refused.
    EXPECT_EQ(qz::m_gameCenterLeaderboardSeparator, "");
    // Initialisation creates all six containers up front, even while signed out.
    EXPECT_TRUE(qz::m_loadedLeaderboards && qz::m_loadedPreviousOccurrence &&
                qz::m_loadEntriesForPlayerScopePlayerIdentifiers &&
                qz::m_loadEntriesForPlayersPlayerIdentifiers &&
                qz::m_previousLoadEntriesForPlayerScopePlayerIdentifiers &&
                qz::m_previousLoadEntriesForPlayersPlayerIdentifiers);
}

// Availability is worked out at each call from two conditions, so signing out and in again flips
// the answer without a new initialisation, and deinitialising turns it off while the player is
// still signed in.
TEST_F(LeaderboardLifecycleTest, AvailabilityNeedsTheModuleAndTheSignedInPlayer) {
    EXPECT_EQ(Unity_IsGameCenterLeaderboardsAvailable(), 0) << "signed in but not initialised";
    initialise();
    EXPECT_EQ(Unity_IsGameCenterLeaderboardsAvailable(), 1);
    act(R"({"action": "signOut"})");
    EXPECT_EQ(Unity_IsGameCenterLeaderboardsAvailable(), 0);
    act(R"({"action": "signIn"})");
    EXPECT_EQ(Unity_IsGameCenterLeaderboardsAvailable(), 1);
    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(Unity_IsGameCenterLeaderboardsAvailable(), 0);
    timeline();
}

// The versions go up across the 11.0.0 boundary and then back to 10.15, so an answer remembered
// from an earlier call would fail. The last entry also covers a version with only two parts. No
// initialisation is needed for this query.
TEST_F(LeaderboardLifecycleTest, OlderAPIFollowsTheRunningVersionAtEachCall) {
    const std::pair<const char*, uint8_t> versions[] = {{"10.14.6", 1}, {"10.15.7", 1}, {"11.0.0", 0},
                                                        {"11.0.1", 0},  {"14.4.0", 0},  {"10.15", 1}};
    for (const auto& [version, older] : versions) {
        setVersion(version);
        EXPECT_EQ(Unity_IsGameCenterAPIOlderThanMacOS11(), older) << version;
    }
    // Neither changing the version nor asking about it may write a line.
    EXPECT_EQ(timeline(), Lines{});
}

TEST_F(LeaderboardLifecycleTest, LoadingEveryLeaderboardReportsEachWithAJoinThatFindsIt) {
    initialise();
    Unity_LoadLeaderboards(5, nullptr);
    // Only the start is announced within the call itself; the leaderboards arrive once pump() runs
    // the pending completion.
    EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()"}));
    pump();
    // The completion repeats SetHashCode before anything else, so the receiver knows which request
    // the following events belong to. Each leaderboard's log line comes directly before its event,
    // and the total comes after the last one.
    EXPECT_EQ(
        timeline(),
        (Lines{"lb SetHashCode(5)", kWeeklyLog, "lb LoadLeaderboard(" + kWeeklyJoin + ")", kHighLog,
               "lb LoadLeaderboard(" + kHighJoin + ")", kLapsLog, "lb LoadLeaderboard(" + kLapsJoin + ")",
               loadedLine("loadLeaderboardsWithIDs", 3), "lb LoadLeaderboardsCompleted(true)"}));
    // Only the first element names std::pair; the element type is deduced from it and the braced
    // ones convert to that type.
    for (const auto& [id, join] :
         {std::pair{"weekly_best", kWeeklyJoin}, {"high_score", kHighJoin}, {"laps", kLapsJoin}}) {
        // Must come before the comparison: if the ID were missing from the cache and the lookup
        // failed as well, two nulls would compare equal and the check would pass.
        ASSERT_NE(cached(id), nullptr) << id;
        EXPECT_EQ(GameCenterLeaderboard::findLeaderboardEqual(join), cached(id)) << id;
    }
    EXPECT_EQ(qz::m_loadedLeaderboards->size(), 3u);
}

// The same world gives the older log and join forms here, and those shorter joins must still find
// the cached objects. The negative hash code checks that the sign survives the trip to the
// callback.
TEST_F(LeaderboardLifecycleTest, LoadingBeforeMacOS11ReportsEveryLeaderboardForANullJoin) {
    setVersion("10.15.7");
    initialise();
    Unity_LoadLeaderboards(-7, nullptr);
    pump();
    EXPECT_EQ(
        timeline(),
        (Lines{"lb SetHashCode(-7)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(-7)",
               oldLog("weekly_best", "Weekly Best", "(null)"), "lb LoadLeaderboard(" + kWeeklyJoinOld + ")",
               oldLog("high_score", "High Score", "grp.main"), "lb LoadLeaderboard(" + kHighJoinOld + ")",
               oldLog("laps", "Laps", "(null)"), "lb LoadLeaderboard(" + kLapsJoinOld + ")",
               loadedLine("loadLeaderboardsWithCompletionHandler", 3),
               "lb LoadLeaderboardsCompleted(true)"}));
    for (const auto& [id, join] :
         {std::pair{"weekly_best", kWeeklyJoinOld}, {"high_score", kHighJoinOld}, {"laps", kLapsJoinOld}}) {
        ASSERT_NE(cached(id), nullptr) << id;
        EXPECT_EQ(GameCenterLeaderboard::findLeaderboardEqual(join), cached(id)) << id;
    }
}

TEST_F(LeaderboardLifecycleTest, RequestedIDsAnsweredInPartReplaceOnlyWhatCameBack) {
    initialise();
    // Shares its ID with a leaderboard in the world but has another title and other dates, so its
    // join differs from the one the loaded leaderboard gets.
    auto earlier =
        qztest::makeLeaderboard({"weekly_best", "weekly_best", "Old", std::nullopt, 1, 0.0, 0.0, 1});
    // No such ID exists in the world, so the platform's answer leaves it out although it is
    // requested below.
    auto kept = qztest::makeLeaderboard({"missing", "missing", "Missing", std::nullopt, 0, {}, {}, 0});
    const std::string earlierJoin =
        GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(earlier);
    (*qz::m_loadedLeaderboards)["weekly_best"] = earlier;
    (*qz::m_loadedLeaderboards)["missing"] = kept;
    Unity_LoadLeaderboards(5, "missing|weekly_best");
    pump();
    EXPECT_EQ(timeline(),
              (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)", kWeeklyLog,
                     "lb LoadLeaderboard(" + kWeeklyJoin + ")", loadedLine("loadLeaderboardsWithIDs", 1),
                     "lb LoadLeaderboardsCompleted(true)"}));
    // An ID left out of an answer that does contain a list keeps its cached object. This differs
    // from an answer with no list at all, which drops the requested IDs.
    EXPECT_EQ(cached("missing"), kept);
    // The cache entry is replaced by the loaded object, not updated in place, so the earlier
    // object no longer belongs to the cache.
    EXPECT_NE(cached("weekly_best"), earlier);
    EXPECT_EQ(GameCenterLeaderboard::findLeaderboardEqual(kWeeklyJoin), cached("weekly_best"));
    EXPECT_EQ(GameCenterLeaderboard::findLeaderboardEqual(earlierJoin), nullptr) << "replaced under its ID";
    EXPECT_EQ(qz::m_loadedLeaderboards->size(), 2u);
}

// The older platform call cannot be limited to certain IDs, so all three leaderboards come back
// and the completion picks out the requested one. The logged total stays at 3, while one
// leaderboard is reported and cached.
TEST_F(LeaderboardLifecycleTest, BeforeMacOS11TheCompletionFiltersButCountsEverything) {
    setVersion("10.15.7");
    initialise();
    Unity_LoadLeaderboards(5, "laps");
    pump();
    EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)",
                                 oldLog("laps", "Laps", "(null)"), "lb LoadLeaderboard(" + kLapsJoinOld + ")",
                                 loadedLine("loadLeaderboardsWithCompletionHandler", 3),
                                 "lb LoadLeaderboardsCompleted(true)"}));
    EXPECT_EQ(qz::m_loadedLeaderboards->size(), 1u);
    EXPECT_NE(cached("laps"), nullptr);
}

// An answer with no list and no error counts as a successful load of zero leaderboards, so it
// completes with true, yet it removes the requested IDs from the cache.
TEST_F(LeaderboardLifecycleTest, AnswerWithNeitherListNorErrorDropsTheRequestedIDs) {
    struct Case {
        const char* version;
        const char* operation;
        const char* generation;
    };
    // The simulator's operation name and the name printed in the log agree for the newer
    // generation but differ for the older one, so each case carries both.
    const Case cases[] = {{"14.4.0", "loadLeaderboardsWithIDs", "loadLeaderboardsWithIDs"},
                          {"10.15.7", "loadLeaderboards", "loadLeaderboardsWithCompletionHandler"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Without the reset the second case would still be initialised from the first, and
        // initialise() would get the "already initialised" error instead of its expected line.
        qz::ResetAllModules();
        SetDevelopmentBuild(1);
        setVersion(c.version);
        initialise();
        Unity_LoadLeaderboards(1, nullptr);
        pump();
        timeline();
        ASSERT_EQ(qz::m_loadedLeaderboards->size(), 3u);
        act(std::string(R"({"action": "answerNothingNext", "operation": ")") + c.operation + R"("})");
        // Of the three cached leaderboards, laps and high_score are removed and weekly_best stays,
        // leaving one. The unknown ID has no entry to remove and must do no harm.
        Unity_LoadLeaderboards(5, "laps|high_score|unknown");
        pump();
        EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)",
                                     loadedLine(c.generation, 0), "lb LoadLeaderboardsCompleted(true)"}));
        EXPECT_EQ(qz::m_loadedLeaderboards->size(), 1u);
        EXPECT_NE(cached("weekly_best"), nullptr);
        // A request for everything answered with nothing removes nothing.
        act(std::string(R"({"action": "answerNothingNext", "operation": ")") + c.operation + R"("})");
        Unity_LoadLeaderboards(6, nullptr);
        pump();
        EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(6)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(6)",
                                     loadedLine(c.generation, 0), "lb LoadLeaderboardsCompleted(true)"}));
        EXPECT_EQ(qz::m_loadedLeaderboards->size(), 1u);
    }
}

// An empty join is not the same as a null one. Null asks for everything and would report three
// leaderboards; the empty string becomes a single empty ID that matches nothing, so the load
// succeeds with a count of 0.
TEST_F(LeaderboardLifecycleTest, EmptyJoinAsksForTheOneEmptyID) {
    initialise();
    Unity_LoadLeaderboards(5, "");
    pump();
    EXPECT_EQ(timeline(),
              (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)",
                     loadedLine("loadLeaderboardsWithIDs", 0), "lb LoadLeaderboardsCompleted(true)"}));
    EXPECT_TRUE(qz::m_loadedLeaderboards->empty());
}

// A failed load must not touch the cache, even for the ID it asked for; compare the answer without
// list or error, which removes requested IDs.
TEST_F(LeaderboardLifecycleTest, PlatformErrorsLeaveTheCacheAsItWas) {
    struct Case {
        const char* version;
        const char* operation;
        const char* line;
    };
    const Case cases[] = {
        {"14.4.0", "loadLeaderboardsWithIDs",
         "[GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - Operation finished with an error."},
        {"10.15.7", "loadLeaderboards",
         "[GameCenterLeaderboard] [Native] loadLeaderboardsWithCompletionHandler - Operation finished with "
         "an "
         "error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        qz::ResetAllModules();
        SetDevelopmentBuild(1);
        setVersion(c.version);
        initialise();
        auto earlier = qztest::makeLeaderboard({"laps", "laps", "Old", std::nullopt, 0, {}, {}, 0});
        (*qz::m_loadedLeaderboards)["laps"] = earlier;
        act(std::string(R"({"action": "failNext", "operation": ")") + c.operation +
            R"(", "error": {"domain": "GKErrorDomain", "code": 3, "description": "The network is down."}})");
        // Registered after the reset and before the load, so the error is seen both in the log and
        // by a listener.
        auto listener = Timeline::listener("L");
        qz::QZOutput::RegisterLogListener(listener);
        Unity_LoadLeaderboards(5, "laps");
        pump();
        // Built with the same domain, code and description as the simulated failure, because the
        // expected lines contain the text made from these values.
        const auto error =
            platform::makeError("GKErrorDomain", 3, {{"NSLocalizedDescription", "The network is down."}});
        // On failure no "Leaderboards loaded" line is written; the error goes to the log first,
        // then to the listener, and the completion reports false.
        EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", "lb SetHashCode(5)",
                                     logErrorLine(c.line, error),
                                     std::string("listener L: ") + c.line + " [" +
                                         qz::QZOutput::GetErrorString(error) + "]",
                                     "lb LoadLeaderboardsCompleted(false)"}));
        EXPECT_EQ(cached("laps"), earlier);
        EXPECT_EQ(qz::m_loadedLeaderboards->size(), 1u);
    }
}

TEST_F(LeaderboardLifecycleTest, LoadsAreRefusedBeforeInitialisationAndBeforeSignIn) {
    // No channel registered yet: only the log line gets out.
    Unity_LoadLeaderboards(5, nullptr);
    EXPECT_EQ(timeline(), Lines{logErrorLine(kNotInitialised)});

    initialise();
    act(R"({"action": "signOut"})");
    timeline();
    Unity_LoadLeaderboards(5, nullptr);
    EXPECT_EQ(timeline(), refused(kNotAuthenticated));
    // The refusal happens before any request reaches the platform, so nothing is left to pump and
    // the completion has already been sent.
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_TRUE(qz::m_loadedLeaderboards->empty());

    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(timeline(), Lines{kDeinitialised});
    // Signing in again leaves the missing initialisation as the only possible reason for the
    // refusal below.
    act(R"({"action": "signIn"})");
    timeline();
    // The channel stays registered after deinitialisation.
    Unity_LoadLeaderboards(5, nullptr);
    EXPECT_EQ(timeline(), refused(kNotInitialised));
}

// Deinitialising does not cancel a request already on its way. Its completion still reports
// through the callback, which outlives the module, but finds no map to store into.
TEST_F(LeaderboardLifecycleTest, CompletionAfterDeinitialiseStillReportsOnTheOldChannelAndStoresNothing) {
    initialise();
    Unity_LoadLeaderboards(5, "laps");
    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(timeline(), (Lines{"lb SetHashCode(5)", "lb LoadLeaderboardsStarted()", kDeinitialised}));
    pump();
    // The separator is gone by now, so (null) stands in its place between the fields. After the
    // type 0 there are six of them: four separators and the two missing dates, with the empty
    // group adding nothing.
    EXPECT_EQ(timeline(),
              (Lines{"lb SetHashCode(5)", kLapsLog,
                     "lb LoadLeaderboard(laps(null)Laps(null)0(null)(null)(null)(null)(null)(null)0)",
                     loadedLine("loadLeaderboardsWithIDs", 1), "lb LoadLeaderboardsCompleted(true)"}));
    // The late completion must not bring the map back; otherwise the module would hold
    // leaderboards while deinitialised.
    EXPECT_FALSE(qz::m_loadedLeaderboards);
    EXPECT_FALSE(qz::m_gameCenterLeaderboard);
}

TEST_F(LeaderboardLifecycleTest, OutstandingLoadsEachAnnounceTheirOwnHashCode) {
    initialise();
    Unity_LoadLeaderboards(1, "laps");
    Unity_LoadLeaderboards(2, "high_score");
    timeline();
    // The second request is completed first, then the one left at index 0. If the hash code were
    // kept in one shared place, the completion of request 1 would announce 2; each request has to
    // carry its own.
    ASSERT_TRUE(QZSim_RunPending(1));
    ASSERT_TRUE(QZSim_RunPending(0));
    EXPECT_EQ(timeline(),
              (Lines{"lb SetHashCode(2)", kHighLog, "lb LoadLeaderboard(" + kHighJoin + ")",
                     loadedLine("loadLeaderboardsWithIDs", 1), "lb LoadLeaderboardsCompleted(true)",
                     "lb SetHashCode(1)", kLapsLog, "lb LoadLeaderboard(" + kLapsJoin + ")",
                     loadedLine("loadLeaderboardsWithIDs", 1), "lb LoadLeaderboardsCompleted(true)"}));
}

// Deinitialising gives back the players listed in the module's entry maps, releases its state and
// keeps only the callback. It also works, and logs the same line, when nothing was initialised.
TEST_F(LeaderboardLifecycleTest, DeinitialiseReleasesEverythingAndHandsEveryListedPlayerBack) {
    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(timeline(), Lines{kDeinitialised}) << "without a preceding initialise";

    initialise();
    Unity_LoadLeaderboards(5, nullptr);
    pump();
    timeline();
    auto player = platform::current().localPlayer();
    // The local player's game player ID is not recorded here, so the registry treats it like any other.
    qz::GameCenterLocalPlayer::addPlayer(player, "join-1");
    // One player is registered under three joins, which gives three separate registrations. Only
    // join-1 and join-2 are put into the lists below; join-3 is there to show that unlisted
    // players are left alone.
    qz::GameCenterLocalPlayer::addPlayer(player, "join-2");
    qz::GameCenterLocalPlayer::addPlayer(player, "join-3");
    (*qz::m_loadEntriesForPlayerScopePlayerIdentifiers)["laps"] =
        std::make_shared<qz::PlayerIdentifierList>(qz::PlayerIdentifierList{"join-1"});
    (*qz::m_previousLoadEntriesForPlayersPlayerIdentifiers)["weekly_best"] =
        std::make_shared<qz::PlayerIdentifierList>(qz::PlayerIdentifierList{"join-2", "join-2"});
    // Ensures there is a date formatter, so the check below that it is released has something to
    // prove.
    GameCenterLeaderboard::getDateFormatter();
    ASSERT_EQ(qz::RegisteredPlayerCount(), 3);

    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(timeline(), Lines{kDeinitialised});
    // Three registrations less join-1 and join-2 leave one. The second join-2 in the list finds
    // nothing more to remove and must not cost another player its registration.
    EXPECT_EQ(qz::RegisteredPlayerCount(), 1);
    EXPECT_NE(qz::GameCenterLocalPlayer::findPlayer("join-3"), nullptr);
    EXPECT_FALSE(
        qz::m_gameCenterLeaderboardSeparator || qz::m_gameCenterLeaderboard || qz::m_loadedLeaderboards ||
        qz::m_loadedPreviousOccurrence || qz::m_leaderboardDateFormatter || qz::m_lastLoadedImage ||
        qz::m_loadEntriesForPlayerScopePlayerIdentifiers || qz::m_loadEntriesForPlayersPlayerIdentifiers ||
        qz::m_previousLoadEntriesForPlayerScopePlayerIdentifiers ||
        qz::m_previousLoadEntriesForPlayersPlayerIdentifiers);
    // Keeping the callback is what lets late completions and refused loads still reach the
    // receiver.
    EXPECT_EQ(qz::m_unityGameCenterLeaderboardCallback, &Timeline::leaderboardEvent);

    // A new initialisation starts from empty maps and may change the channel.
    Unity_InitialiseGameCenterLeaderboards(&otherChannel, "|");
    timeline();
    EXPECT_TRUE(qz::m_loadedLeaderboards->empty());
    EXPECT_TRUE(qz::m_loadEntriesForPlayerScopePlayerIdentifiers->empty());
    Unity_LoadLeaderboards(9, "unknown");
    // Not pumped, as both events are sent within the call; they are enough to show that the new
    // channel has replaced the old one.
    EXPECT_EQ(timeline(), (Lines{"other SetHashCode(9)", "other LoadLeaderboardsStarted()"}));
}

}  // namespace

namespace {

// The built-in world, whatever it holds: every leaderboard it has is reported once, in its order, with a
// join that finds the cached object again, on either generation.
class DefaultWorldLeaderboardsTest : public qztest::PluginTest,
                                     public ::testing::WithParamInterface<const char*> {};

// Reads the expected IDs from the simulator's own snapshot, so changes to the built-in world need
// no change here as long as it keeps at least two leaderboards; with fewer, the order would prove
// nothing.
TEST_P(DefaultWorldLeaderboardsTest, LoadingAllReportsEachLeaderboardOnceWithAJoinThatFindsIt) {
    act(std::string(R"({"action": "setSystemVersion", "version": ")") + GetParam() + R"("})");
    std::vector<std::string> worldIDs;
    {
        const nlohmann::json snapshot = nlohmann::json::parse(qztest::own(QZSim_Snapshot()));
        for (const auto& leaderboard : snapshot.at("leaderboards")) worldIDs.push_back(leaderboard.at("id"));
    }
    ASSERT_GE(worldIDs.size(), 2u);
    Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "|");
    Unity_LoadLeaderboards(42, nullptr);
    pump();
    // Kept in a variable because a second timeline() call would come back empty.
    const Lines events = timeline();
    // The four extra events are the two from the request, the repeated SetHashCode and the
    // completion; two leaderboards would give six in all. This fixture does not turn on the
    // development build, so no log lines are counted.
    ASSERT_EQ(events.size(), worldIDs.size() + 4);
    EXPECT_EQ(events[0], "lb SetHashCode(42)");
    EXPECT_EQ(events[1], "lb LoadLeaderboardsStarted()");
    EXPECT_EQ(events[2], "lb SetHashCode(42)");
    EXPECT_EQ(events.back(), "lb LoadLeaderboardsCompleted(true)");
    ASSERT_EQ(qz::m_loadedLeaderboards->size(), worldIDs.size());
    for (size_t i = 0; i < worldIDs.size(); ++i) {
        const std::string& event = events[3 + i];
        const std::string prefix = "lb LoadLeaderboard(";
        // Searching backwards from position 0 can only match at the start, which makes this a
        // "starts with" check. The separator after the ID keeps an ID from matching a longer one
        // that begins the same way.
        ASSERT_EQ(event.rfind(prefix + worldIDs[i] + "|", 0), 0u) << event;
        // Cuts off the prefix and the closing bracket. For "lb LoadLeaderboard(laps|x)" that is 26
        // characters less 19 less 1, leaving the 6 of "laps|x".
        const std::string join = event.substr(prefix.size(), event.size() - prefix.size() - 1);
        const platform::LeaderboardPtr found = GameCenterLeaderboard::findLeaderboardEqual(join);
        ASSERT_NE(found, nullptr) << join;
        EXPECT_EQ(found, qz::m_loadedLeaderboards->at(worldIDs[i])) << join;
        // Building the join again from the found object must give the same text, so a join stays
        // valid as a key for as long as the object, the version and the separator do not change.
        EXPECT_EQ(GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(found), join);
    }
}

// One version from each side of macOS 11; the older one has only two parts, so that form also goes
// through a complete load.
INSTANTIATE_TEST_SUITE_P(BothGenerations, DefaultWorldLeaderboardsTest, ::testing::Values("14.4.0", "10.15"),
                         qztest::PrintedName{});

}  // namespace
