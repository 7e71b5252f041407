// Error details of failed requests (QZRegisterRequestErrorCallback): the error reaches the callback
// just before the request's "false" completion, with the request's hash code and name, for platform
// failures and for the plug-in's own refusals; without the callback the timelines stay as they were.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "leaderboard_requests_fixture.h"
#include "support/Timeline.h"

namespace {

using qztest::Timeline;
using qztest::requests::failNext;
using qztest::requests::LeaderboardRequestTest;

// What a game does with the verification record's two texts once the request has answered: they are its to
// free.
void FreeRecordTexts() {
    // Reads the record after the request has answered, because the texts belong to the caller from
    // then on. Both have to go back through QZFree, the plug-in's own release function, not
    // through free or delete.
    AuthenticationData* record = QZGetAuthenticationData();
    QZFree(record->publicKeyUrl);
    QZFree(record->errorDescription);
    // Freed text must not stay reachable through the record, so both pointers are cleared once
    // their memory has gone.
    record->publicKeyUrl = nullptr;
    record->errorDescription = nullptr;
}

// Has the signature that QZRegisterRequestErrorCallback takes. It writes all five values into one
// timeline entry, such as "error 41 LoadEntriesForPlayerScope GKErrorDomain 3 The network is
// down.", so a single string comparison checks the values and their place among the events. The
// texts are copied during the call and must not be null, since they are appended to a std::string.
void RecordError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                 const char* description) {
    Timeline::get().add("error " + std::to_string(hashCode) + " " + request + " " + domain + " " +
                        std::to_string(code) + " " + description);
}

// The timeline without development output: the error lines are what is new.
class RequestErrors : public LeaderboardRequestTest {
  protected:
    void SetUp() override {
        LeaderboardRequestTest::SetUp();
        // Comes after the base set-up and holds until a test switches it back. Tests that compare
        // log lines call SetDevelopmentBuild(1) themselves.
        SetDevelopmentBuild(0);
    }

    // Keeps the order of what remains, which the tests depend on. rfind with position 0 can match
    // at the start alone, so an entry is dropped for its prefix and not for having "log "
    // somewhere inside its text.
    static std::vector<std::string> withoutLogs(const std::vector<std::string>& entries) {
        std::vector<std::string> kept;
        for (const std::string& entry : entries) {
            if (entry.rfind("log ", 0) != 0 && entry.rfind("listener ", 0) != 0) kept.push_back(entry);
        }
        return kept;
    }
};

// Two requests are under way at once, and the later one, 42, succeeds. When the platform answers,
// each completion is preceded by its own SetHashCode, so the error must say 41 although 42 was the
// last code announced before the pump.
TEST_F(RequestErrors, APlatformFailureComesJustBeforeTheFalseCompletionWithTheRequestsHashCode) {
    start();
    QZRegisterRequestErrorCallback(&RecordError);
    // Armed for one named operation, so the score submission below is not affected and completes
    // with "true".
    act(failNext("loadEntriesForPlayerScope"));
    Unity_LoadEntriesForPlayerScope(41, 0, 2, 1, 10, join("high_score").c_str());
    Unity_SubmitScoreToLeaderboard(42, 5, 0, "A:_ann", join("high_score").c_str());
    pump();
    EXPECT_EQ(
        withoutLogs(timeline()),
        (std::vector<std::string>{lb("SetHashCode", "41"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                  lb("SetHashCode", "42"), lb("SetHashCode", "41"),
                                  "error 41 LoadEntriesForPlayerScope GKErrorDomain 3 The network is down.",
                                  lb("LoadEntriesForPlayerScopeCompleted", "false"), lb("SetHashCode", "42"),
                                  lb("SubmitScoreToLeaderboardCompleted", "true")}));
}

// Each refusal as a game meets it, from a fresh signed-in start: its log line as before, then the error
// with the code of its reason, then the "false" completion.
TEST_F(RequestErrors, ThePlugInsOwnRefusalsCarryItsDomainAndTheCodeOfTheirReason) {
    // Position 1 is just behind the opening brace of the world's JSON, and the trailing comma
    // separates the new member from those that follow. The achievement case needs "first_win" to
    // exist.
    const std::string world =
        std::string(qztest::requests::kLeaderboardWorld).insert(1, R"("achievements": ["first_win"],)");
    // One refusal: arrange brings a started plug-in into the refusing state, request makes the
    // call, and expected is the whole timeline of that call, log line included. The text in what
    // names the case if the comparison fails.
    struct Refusal {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> request;
        std::vector<std::string> expected;
    };
    // For cases where the arguments alone cause the refusal and the started plug-in needs no
    // change.
    auto nothing = [] {};
    // Log lines carry the prefix of the module that refuses, while the error callback receives the
    // same message without prefix or function name. The expected lists therefore spell the message
    // out twice.
    const std::string lbNative = qztest::requests::kLB;
    const std::string lpNative = "[GameCenterLocalPlayer] [Native] ";
    // The code follows the reason and not the request: a missing leaderboard and a missing player
    // both give 4, and LoadImage gives 2, 3 or 4 depending on what stopped it. Requests that have
    // a start event send it even when they are then refused, as LoadLeaderboards does here.
    const std::vector<Refusal> refusals = {
        {"module not initialised",
         [] { Unity_DeinitialiseGameCenterLeaderboards(); },
         [] { Unity_LoadLeaderboards(1, nullptr); },
         {lb("SetHashCode", "1"), lb("LoadLeaderboardsStarted", ""),
          err(lbNative + "Unity_LoadLeaderboards - GameCenterLeaderboard is not initialised yet."),
          "error 1 LoadLeaderboards QZMacCoreErrorDomain 1 GameCenterLeaderboard is not initialised yet.",
          lb("LoadLeaderboardsCompleted", "false")}},
        {"player signed out",
         [this] { act(R"({"action":"signOut"})"); },
         [this] { Unity_LoadImage(2, join("high_score").c_str()); },
         {lb("SetHashCode", "2"), err(lbNative + "Unity_LoadImage - Player is not authenticated to GC."),
          "error 2 LoadImage QZMacCoreErrorDomain 2 Player is not authenticated to GC.",
          lb("LoadImageCompleted", "false")}},
        {"null text",
         nothing,
         [] { Unity_LoadImage(3, nullptr); },
         {lb("SetHashCode", "3"),
          err(lbNative + "Unity_LoadImage - propertiesJoinToIdentifyLeaderboard is nil."),
          "error 3 LoadImage QZMacCoreErrorDomain 3 propertiesJoinToIdentifyLeaderboard is nil.",
          lb("LoadImageCompleted", "false")}},
        {"unknown leaderboard",
         nothing,
         [] { Unity_LoadImage(4, "nothing|like|a|join"); },
         {lb("SetHashCode", "4"),
          err(lbNative + "Unity_LoadImage - Leaderboard not found with "
                         "propertiesJoinToIdentifyLeaderboard:nothing|like|a|join."),
          "error 4 LoadImage QZMacCoreErrorDomain 4 Leaderboard not found with "
          "propertiesJoinToIdentifyLeaderboard:nothing|like|a|join.",
          lb("LoadImageCompleted", "false")}},
        {"system too old",
         [this] { setSystemVersion("10.15.7"); },
         [this] { Unity_LoadPreviousOccurrence(5, join("weekly_best").c_str()); },
         {lb("SetHashCode", "5"),
          err(lbNative + "Unity_LoadPreviousOccurrence - This is not available for macOS older than 11."),
          "error 5 LoadPreviousOccurrence QZMacCoreErrorDomain 5 This is not available for macOS older than "
          "11.",
          lb("LoadPreviousOccurrenceCompleted", "false")}},
        {"unknown player",
         nothing,
         [] { Unity_LoadPhotoForSize(6, 0, "A:_nobody"); },
         {"lp SetHashCode(6)",
          err(lpNative + "Unity_LoadPhotoForSize - Player not found with identifier:A:_nobody."),
          "error 6 LoadPhotoForSize QZMacCoreErrorDomain 4 Player not found with identifier:A:_nobody.",
          "lp LoadPhotoForSizeCompleted(false)"}},
        {"platform made no achievement object",
         [this] { act(R"({"action":"failNext","operation":"GKAchievement.initWithIdentifier"})"); },
         [] { Unity_ReportAchievement(7, "first_win", 100.0f); },
         {"lp SetHashCode(7)",
          err(lpNative + "Unity_ReportAchievement - The platform gave no achievement object."),
          "error 7 ReportAchievement QZMacCoreErrorDomain -1 The platform gave no achievement object.",
          "lp ReportAchievementCompleted(false)"}},
        // The game's own texts in a message decide nothing: the words "is nil" in this identifier once
        // made the code 3, "not authenticated" in the next join 2.
        {"unknown player whose identifier reads like another reason",
         nothing,
         [this] { Unity_SubmitScoreToLeaderboard(8, 5, 0, "A:_nobody is nil", join("high_score").c_str()); },
         {lb("SetHashCode", "8"),
          err(lbNative +
              "Unity_SubmitScoreToLeaderboard - Player not found with identifier:A:_nobody is nil."),
          "error 8 SubmitScoreToLeaderboard QZMacCoreErrorDomain 4 Player not found with "
          "identifier:A:_nobody is nil.",
          lb("SubmitScoreToLeaderboardCompleted", "false")}},
        {"unknown leaderboard whose join reads like another reason",
         nothing,
         [] { Unity_LoadEntriesForPlayerScope(9, 0, 2, 1, 10, "not authenticated"); },
         {lb("SetHashCode", "9"), lb("LoadEntriesForPlayerScopeStarted", ""),
          err(lbNative + "Unity_LoadEntriesForPlayerScope - Leaderboard not found with "
                         "propertiesJoinToIdentifyLeaderboard:not authenticated."),
          "error 9 LoadEntriesForPlayerScope QZMacCoreErrorDomain 4 Leaderboard not found with "
          "propertiesJoinToIdentifyLeaderboard:not authenticated.",
          lb("LoadEntriesForPlayerScopeCompleted", "false")}},
    };
    for (const Refusal& refusal : refusals) {
        // The reset also forgets the error callback, which is why each round registers it again
        // below.
        QZSim_ResetPlugin();
        loadWorld(world);
        // The fixture's joins outlive the reset, so those of the previous round are emptied before
        // the new world is started.
        m_joins.clear();
        start();
        QZRegisterRequestErrorCallback(&RecordError);
        // SetUp turned development output off, but the expected lists contain the error log lines,
        // so it is turned on here.
        SetDevelopmentBuild(1);
        // Must follow start(): signing out needs a signed-in player, and deinitialising needs an
        // initialised module.
        refusal.arrange();
        // Discards what the start and the arrangement recorded, leaving the request's own entries
        // to compare.
        timeline();
        refusal.request();
        // There is no pump before this comparison, so it also requires that a refusal is answered
        // completely before the request call returns.
        EXPECT_EQ(timeline(), refusal.expected) << refusal.what;
    }
}

// A game that registers the callback while a request is under way, from whatever the plug-in called
// last: the event that names the request, the request's start event, or the platform-log line of the
// failure. The callback hears that request's hash code and its error all the same.
const char* g_registerOn = nullptr;

// Fires once. The trigger is cleared before registering, so a second SetHashCode in the same
// request finds null and does nothing, and the test can later read the null as proof that the
// moment came. The trigger is a global because the plain function callbacks below have no
// parameter to carry it.
void RegisterOn(const char* what) {
    if (g_registerOn != nullptr && std::strcmp(what, g_registerOn) == 0) {
        g_registerOn = nullptr;
        QZRegisterRequestErrorCallback(&RecordError);
    }
}
// Records the event before registering, so the timeline shows the triggering event ahead of the
// error line that follows from it.
void RegisteringLeaderboardEvent(const char* eventName, const char* payload) {
    Timeline::leaderboardEvent(eventName, payload);
    RegisterOn(eventName);
}
void RegisteringLocalPlayerEvent(const char* eventName, const char* payload) {
    Timeline::localPlayerEvent(eventName, payload);
    RegisterOn(eventName);
}
// Passes the fixed word "log" instead of the line, so the first log line after arming triggers the
// registration whatever its text is.
void RegisteringLogLine(const char* line) {
    Timeline::logLine(line);
    RegisterOn("log");
}

TEST_F(RequestErrors, ACallbackRegisteredDuringAFailingRequestHearsThatRequest) {
    struct Case {
        // Either the exact name of an event or "log" for the log sink.
        const char* registerOn;
        std::string arrange;  // an action on the world, if any
        std::function<void()> request;
        std::vector<std::string> expected;
    };
    const std::string signOut = R"({"action":"signOut"})";
    const std::string notAuthenticated = "Player is not authenticated to GC.";
    // Both the sign-out refusal and the platform failure use this request. The null list of
    // identifiers is accepted, so it is not what makes the request fail.
    auto loadLeaderboards = [] { Unity_LoadLeaderboards(47514, nullptr); };
    // The refused requests announce their hash code once. The platform failure announces it again
    // on completion, and its log line comes after that, so registering there is the latest moment
    // tried before the error is delivered.
    const std::vector<Case> cases = {
        {"SetHashCode",
         signOut,
         loadLeaderboards,
         {lb("SetHashCode", "47514"), lb("LoadLeaderboardsStarted", ""),
          "error 47514 LoadLeaderboards QZMacCoreErrorDomain 2 " + notAuthenticated,
          lb("LoadLeaderboardsCompleted", "false")}},
        {"LoadLeaderboardsStarted",
         signOut,
         loadLeaderboards,
         {lb("SetHashCode", "47514"), lb("LoadLeaderboardsStarted", ""),
          "error 47514 LoadLeaderboards QZMacCoreErrorDomain 2 " + notAuthenticated,
          lb("LoadLeaderboardsCompleted", "false")}},
        {"log",
         failNext("loadLeaderboardsWithIDs"),
         loadLeaderboards,
         {lb("SetHashCode", "47514"), lb("LoadLeaderboardsStarted", ""), lb("SetHashCode", "47514"),
          "error 47514 LoadLeaderboards GKErrorDomain 3 The network is down.",
          lb("LoadLeaderboardsCompleted", "false")}},
        {"SetHashCode",
         "",
         [] { Unity_LoadPhotoForSize(47514, 0, "A:_nobody"); },
         {"lp SetHashCode(47514)",
          "error 47514 LoadPhotoForSize QZMacCoreErrorDomain 4 Player not found with identifier:A:_nobody.",
          "lp LoadPhotoForSizeCompleted(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front() + " registering on " + c.registerOn);
        QZSim_ResetPlugin();
        loadWorld(qztest::requests::kLeaderboardWorld);
        SetDevelopmentBuild(1);
        // Earlier requests leave their hash code behind.
        Unity_InitialiseGameCenterLeaderboards(&RegisteringLeaderboardEvent, "|");
        // Initialises both modules by hand instead of through start(), because the registering
        // callbacks have to be the ones installed.
        Unity_InitialiseGameCenterLocalPlayer(&RegisteringLocalPlayerEvent, "|");
        // Codes 7 and 8 are left on the leaderboard and local-player channels. If a late callback
        // were given a leftover code, its line would begin "error 7" or "error 8" instead of
        // "error 47514".
        Unity_LoadLeaderboards(7, nullptr);
        Unity_LoadPhotoForSize(8, 0, "A:_ann");
        pump();
        // Waits until the earlier requests have completed. Armed sooner, the failure of
        // loadLeaderboardsWithIDs would be used up by request 7, and a sign-out would get in the
        // way of both.
        if (!c.arrange.empty()) act(c.arrange);
        QZSim_SetLogSink(&RegisteringLogLine);
        timeline();
        // Armed last, since the earlier requests also send SetHashCode and would have spent the
        // trigger.
        g_registerOn = c.registerOn;
        c.request();
        // Needed for the platform failure, whose answer arrives here; the refusals have already
        // been answered.
        pump();
        EXPECT_EQ(g_registerOn, nullptr) << "the callback was registered";
        EXPECT_EQ(withoutLogs(timeline()), c.expected);
        // Puts the ordinary sink back so that later rounds and tests do not log through the
        // registering one.
        QZSim_SetLogSink(&Timeline::logLine);
    }
}

TEST_F(RequestErrors, WithoutTheCallbackTheTimelineIsTheSameLessTheErrors) {
    // Plays one fixed script from a reset and returns the unfiltered timeline. Development output
    // is on, so log lines and their order are compared between the two runs as well. The script
    // mixes a platform failure, a refusal for null text, a failed achievement report and a login
    // that succeeds.
    auto run = [this](bool registered) {
        QZSim_ResetPlugin();
        loadWorld(qztest::requests::kLeaderboardWorld);
        SetDevelopmentBuild(1);
        if (registered) QZRegisterRequestErrorCallback(&RecordError);
        start();
        act(failNext("loadEntriesForPlayerScope"));
        Unity_LoadEntriesForPlayerScope(41, 0, 2, 1, 10, join("high_score").c_str());
        Unity_LoadImage(3, nullptr);
        act(failNext("reportAchievements"));
        Unity_ReportAchievement(7, "first_win", 100.0f);
        QZLoginInitialise(0, 0);
        pump();
        // The login has answered by now, so its texts are released in each run, before the next
        // reset.
        FreeRecordTexts();
        std::vector<std::string> entries = timeline();
        m_joins.clear();
        return entries;
    };
    // The run with the callback comes first: the reset that starts the second run must forget it, so
    // no error line of the second run reaches the old callback.
    std::vector<std::string> with = run(true);
    const std::vector<std::string> without = run(false);
    std::vector<std::string> errors;
    std::vector<std::string> rest;
    // The conditional selects one of the two vectors itself, not a copy, so push_back fills the
    // right one and both keep their original order.
    for (const std::string& entry : with) (entry.rfind("error ", 0) == 0 ? errors : rest).push_back(entry);
    EXPECT_EQ(rest, without);
    // One error each for requests 41, 3 and 7; the login adds none. Without this count the test
    // would also pass if no error had been reported.
    EXPECT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
}

// Compares two ways to report an achievement. Unity_ReportAchievement has a hash code and a
// completion event, while QZReportAchievement has neither, so its failures show up as an error
// line under hash code 0 and nothing else.
TEST_F(RequestErrors, AchievementReportsAsRequestsOfTheLocalPlayerChannel) {
    loadWorld(
        std::string(qztest::requests::kLeaderboardWorld).insert(1, R"("achievements": ["first_win"],)"));
    start();
    QZRegisterRequestErrorCallback(&RecordError);
    Unity_ReportAchievement(7, "first_win", 100.0f);
    // Request 7 has already reached the platform, so the failure hits request 8, although both are
    // answered in the same pump.
    act(failNext("reportAchievements"));
    Unity_ReportAchievement(8, "first_win", 50.0f);
    pump();
    // The null identifier goes through to the platform, so the error comes back in GKErrorDomain
    // with code 17, unlike the plug-in's own code 3 for null text in LoadImage.
    QZReportAchievement(nullptr, 1.0f);
    act(failNext("reportAchievements"));
    QZReportAchievement("first_win", 10.0f);
    pump();
    // After the sign-out both calls are refused at once with code 2, so no pump follows them.
    act(R"({"action":"signOut"})");
    Unity_ReportAchievement(9, "first_win", 100.0f);
    QZReportAchievement("first_win", 100.0f);
    EXPECT_EQ(withoutLogs(timeline()),
              (std::vector<std::string>{
                  "lp SetHashCode(7)", "lp SetHashCode(8)", "lp SetHashCode(7)",
                  "lp ReportAchievementCompleted(true)", "lp SetHashCode(8)",
                  "error 8 ReportAchievement GKErrorDomain 3 The network is down.",
                  "lp ReportAchievementCompleted(false)",
                  "error 0 ReportAchievement GKErrorDomain 17 The requested operation could not be completed "
                  "because one or more parameters are invalid.",
                  "error 0 ReportAchievement GKErrorDomain 3 The network is down.", "lp SetHashCode(9)",
                  "error 9 ReportAchievement QZMacCoreErrorDomain 2 Player is not authenticated to GC.",
                  "lp ReportAchievementCompleted(false)",
                  "error 0 ReportAchievement QZMacCoreErrorDomain 2 Player is not authenticated to GC."}));
}

// These requests have no hash code either, so the name in the error is what tells them apart. A
// failed name lookup still sends its account message, with an empty list, after the error.
TEST_F(RequestErrors, IdentityVerificationAndPlayerNamesReportByName) {
    start();
    QZLoginCallback("Account", &Timeline::accountMessage);
    QZRegisterRequestErrorCallback(&RecordError);
    act(failNext("fetchItemsForIdentityVerificationSignature"));
    QZLoginInitialise(0, 0);
    act(failNext("loadPlayersForIdentifiers"));
    QZLoadAccountPlayerNames("A:_bob");
    pump();
    // A failed verification must end the login's busy state too, or a game waiting on it would
    // never go on.
    EXPECT_EQ(QZIsLoginBusy(), 0);
    FreeRecordTexts();
    act(R"({"action":"signOut"})");
    // A second login on the same record, this time refused by the plug-in itself: the request name
    // stays the same, while domain and code change from GKErrorDomain 3 to QZMacCoreErrorDomain 2.
    QZLoginInitialise(0, 0);
    EXPECT_EQ(withoutLogs(timeline()),
              (std::vector<std::string>{
                  "error 0 IdentityVerification GKErrorDomain 3 The network is down.",
                  "error 0 LoadAccountPlayerNames GKErrorDomain 3 The network is down.",
                  "account Account.OnLoadAccountPlayerNames()",
                  "error 0 IdentityVerification QZMacCoreErrorDomain 2 Player is not authenticated to GC."}));
}

}  // namespace
