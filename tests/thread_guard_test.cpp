// The plug-in takes no locks: it serves the thread that first called it and refuses every other one,
// with a log line, before touching any state. What the platform delivers on a host's own thread (a
// pump there) may call back in.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"

namespace {

// Calls the plug-in from several threads and checks which calls it serves. The callbacks and the
// log sink write into one shared Record, so a test can compare the exact sequence of lines since
// its last take(). A typical test binds its own thread with startGameOnThisThread(), makes calls
// through onAnotherThread() and looks for the line that refusal() builds, which must match the
// plug-in's wording to the letter. Resetting the plug-in around each test matters, because the
// binding to a thread lasts until a reset.
std::string refusal(const std::string& exportName) {
    return "QZMacCore: " + exportName +
           " was called on a thread other than the one that first called the plug-in (the game's main "
           "thread); the call is refused. Call the plug-in on that thread only.";
}

// Log lines and events from any thread, in arrival order.
struct Record {
    // Guards lines: a refusal is logged on the thread that made the call, so several threads may
    // add at the same moment.
    std::mutex mutex;
    std::vector<std::string> lines;

    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    // Hands over the lines and leaves the list empty in one locked step, so no line is lost or
    // seen twice. Calls that ignore the result serve to forget what came before.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
};

// C callbacks carry no context pointer, so they reach the record through this function. The
// language guarantees that a local static is initialised once even when threads race to it.
Record& record() {
    static Record r;
    return r;
}

// The prefix tells platform-log lines from events; expected refusals are written with the same
// "log " in front.
void logLine(const char* line) { record().add(std::string("log ") + line); }
void event(const char* name, const char* payload) {
    // A null payload is recorded visibly, since building a std::string from a null pointer is
    // undefined.
    record().add(std::string("event ") + name + "(" + (payload ? payload : "<NULL>") + ")");
}
// The object name is not recorded; the method and text are enough to reveal a message that should
// not have been sent.
void message(const char*, const char* method, const char* text) {
    record().add(std::string("message ") + method + "(" + (text ? text : "<NULL>") + ")");
}
// This and the other fixed-text callbacks note just that they were called: one such line is enough
// to break a comparison that expects a single refusal.
void requestError(int32_t, const char*, const char*, int64_t, const char*) { record().add("request error"); }
void entryBatch(const char*, uint32_t, const char* const*, const char* const*) { record().add("batch"); }
void savedGameData(int32_t, const char*, const uint8_t*, int64_t) { record().add("saved game data"); }
// Fields joined with "|", the separator that the modules are initialised with below.
const char* const kSavedGameJoins[] = {"slot|Mac|2024-03-06T12:00:00Z"};
// The calls pass the length 3 separately, so it has to change along with the array.
const uint8_t kSavedGameBytes[] = {1, 2, 3};
void matchData(const char*, const uint8_t*, int64_t) { record().add("match data"); }
// Passed with an explicit count of 1, which must follow the array's size.
const char* const kMatchPlayers[] = {"A:_bob"};

// Waits for the thread to end, so whatever the work wrote, through captured references or into the
// record, is complete and visible to the caller afterwards. Work may therefore capture locals by
// reference.
void onAnotherThread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}

// Returns the unparsed text, so comparing two snapshots compares every byte. The heap copy is
// freed here, and a null result becomes an empty string.
std::string snapshot() {
    char* text = QZSim_Snapshot();
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

class ThreadGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the reset the plug-in would still be bound to whichever thread called it first
        // in an earlier test.
        QZSim_ResetPlugin();
        // A fatal failure in SetUp keeps the test body from running on the wrong world.
        ASSERT_TRUE(QZSim_LoadWorld(nullptr)) << QZSim_LastError();
        QZSim_SetLogSink(&logLine);
        // The record lives as long as the process, so lines from earlier tests are dropped here.
        record().take();
    }
    // Resets the plug-in again and removes the sink, so that neither the thread binding nor this
    // file's callback carries over to other tests.
    void TearDown() override {
        QZSim_ResetPlugin();
        QZSim_LoadWorld(nullptr);
        QZSim_SetLogSink(nullptr);
    }
};

// The default world's high_score leaderboard as the plug-in joins it. It serves both as an
// argument and as the expected payload of LoadLeaderboard events, so it must match the reported
// text exactly.
const char* const kJoin = "high_score|High Score|0||(null)|(null)|0";

// Every export but QZFree (memory the plug-in handed out may be freed anywhere), each answering as a
// refused call does: nothing, 0 or NULL.
struct Call {
    // The export's exact name: it is compared with the name in the refusal line and with the
    // header.
    const char* name;
    // Makes the call and tells whether the answer was the neutral one, so it has to run on the
    // thread whose treatment is being tested.
    std::function<bool()> refusedAnswer;
};

// Wraps an export that returns nothing. There is no answer to judge, so it reports true and the
// log line alone proves the refusal. The call is captured by copy because the returned function
// outlives the argument.
template <class F>
std::function<bool()> none(F f) {
    return [f] { f(); return true; };
}

// An export added to the header needs a row here, or TheTableNamesEveryExportOfTheHeader fails.
// The arguments are ones that could have a visible effect if a call were served:
// QZCloud_SetIntForKey writes 7 where the game stored 3. Where 0 could pass for a real answer the
// neutral value differs: Unity_GetMaxPlayersAllowedForMatch gives -1.
const std::vector<Call>& everyExport() {
    static const std::vector<Call> calls = {
        {"ConnectCallback", none([] { ConnectCallback(&message); })},
        {"QZLoginCallback", none([] { QZLoginCallback("Account", &message); })},
        {"SetDevelopmentBuild", none([] { SetDevelopmentBuild(1); })},
        {"QZRegisterRequestErrorCallback", none([] { QZRegisterRequestErrorCallback(&requestError); })},
        {"Unity_TestNativeLogError", none([] { Unity_TestNativeLogError(); })},
        {"Unity_CoreInitialise", none([] { Unity_CoreInitialise("Core"); })},
        {"Unity_GetLocaleString", [] { return Unity_GetLocaleString() == nullptr; }},
        {"Unity_GetLanguageCode", [] { return Unity_GetLanguageCode() == nullptr; }},
        {"Unity_GetISO2CountryCode", [] { return Unity_GetISO2CountryCode() == nullptr; }},
        {"Unity_GetClientCode", [] { return Unity_GetClientCode() == nullptr; }},
        {"Unity_RequestReview", none([] { Unity_RequestReview(); })},
        {"QZCloud_InitializeWithGameObjectName", none([] { QZCloud_InitializeWithGameObjectName("Cloud"); })},
        {"QZCloud_Synchronize", [] { return QZCloud_Synchronize() == 0; }},
        {"QZCloud_RetrieveAllCloudKeys", [] { return QZCloud_RetrieveAllCloudKeys(",") == nullptr; }},
        {"QZCloud_StringForKey", [] { return QZCloud_StringForKey("greeting") == nullptr; }},
        {"QZCloud_SetStringForKey", none([] { QZCloud_SetStringForKey("hello", "greeting"); })},
        {"QZCloud_FloatForKey", [] { return QZCloud_FloatForKey("ratio") == 0.0f; }},
        {"QZCloud_SetFloatForKey", none([] { QZCloud_SetFloatForKey(0.5f, "ratio"); })},
        {"QZCloud_IntForKey", [] { return QZCloud_IntForKey("coins") == 0; }},
        {"QZCloud_SetIntForKey", none([] { QZCloud_SetIntForKey(7, "coins"); })},
        {"QZCloud_LongForKey", [] { return QZCloud_LongForKey("coins") == 0; }},
        {"QZCloud_SetLongForKey", none([] { QZCloud_SetLongForKey(7, "coins"); })},
        {"QZCloud_BoolForKey", [] { return QZCloud_BoolForKey("flag") == 0; }},
        {"QZCloud_SetBoolForKey", none([] { QZCloud_SetBoolForKey(1, "flag"); })},
        {"QZCloud_RemoveForKey", none([] { QZCloud_RemoveForKey("coins"); })},
        {"QZLoginInitialise", none([] { QZLoginInitialise(0, 1); })},
        {"QZRequestLogin", none([] { QZRequestLogin(); })},
        {"QZGetAuthenticationData", [] { return QZGetAuthenticationData() == nullptr; }},
        {"QZGetAccountId", [] { return QZGetAccountId() == nullptr; }},
        {"QZGetAccountNickname", [] { return QZGetAccountNickname() == nullptr; }},
        {"QZIsLoggedIn", [] { return QZIsLoggedIn() == 0; }},
        {"QZIsLoginBusy", [] { return QZIsLoginBusy() == 0; }},
        {"QZIsUnderage", [] { return QZIsUnderage() == 0; }},
        {"QZIsMultiplayerRestricted", [] { return QZIsMultiplayerRestricted() == 0; }},
        {"QZLoadAccountPlayerNames", none([] { QZLoadAccountPlayerNames("T:_bob"); })},
        {"QZReportAchievement", none([] { QZReportAchievement("first_win", 100.0f); })},
        {"Unity_ReportAchievement", none([] { Unity_ReportAchievement(3, "first_win", 100.0f); })},
        {"QZShowAchievementPage", none([] { QZShowAchievementPage(); })},
        {"Unity_InitialiseGameCenterLocalPlayer",
         none([] { Unity_InitialiseGameCenterLocalPlayer(&event, "|"); })},
        {"Unity_DeinitialiseGameCenterLocalPlayer", none([] { Unity_DeinitialiseGameCenterLocalPlayer(); })},
        {"Unity_GetPlayerPropertiesJoin", [] { return Unity_GetPlayerPropertiesJoin("T:_bob") == nullptr; }},
        {"Unity_GetLocalPlayerPropertiesJoin", [] { return Unity_GetLocalPlayerPropertiesJoin() == nullptr; }},
        {"Unity_Authenticated", [] { return Unity_Authenticated() == 0; }},
        {"Unity_GamePlayerID", [] { return Unity_GamePlayerID() == nullptr; }},
        {"Unity_Underage", [] { return Unity_Underage() == 0; }},
        {"Unity_MultiplayerGamingRestricted", [] { return Unity_MultiplayerGamingRestricted() == 0; }},
        {"Unity_PersonalisedCommunicationRestricted",
         [] { return Unity_PersonalisedCommunicationRestricted() == 0; }},
        {"Unity_RegisterAuthenticateHandler", none([] { Unity_RegisterAuthenticateHandler(); })},
        {"Unity_UnregisterAuthenticateHandler", none([] { Unity_UnregisterAuthenticateHandler(); })},
        {"Unity_LoadPhotoForSize", none([] { Unity_LoadPhotoForSize(4, 0, "T:_bob"); })},
        {"Unity_GetLastPhotoForSizeLoadedPixelHeight",
         [] { return Unity_GetLastPhotoForSizeLoadedPixelHeight() == 0; }},
        {"Unity_GetLastPhotoForSizeLoadedPixelWidth",
         [] { return Unity_GetLastPhotoForSizeLoadedPixelWidth() == 0; }},
        {"Unity_InitialiseGameCenterLeaderboards",
         none([] { Unity_InitialiseGameCenterLeaderboards(&event, "|"); })},
        {"Unity_DeinitialiseGameCenterLeaderboards", none([] { Unity_DeinitialiseGameCenterLeaderboards(); })},
        {"Unity_IsGameCenterLeaderboardsAvailable", [] { return Unity_IsGameCenterLeaderboardsAvailable() == 0; }},
        {"Unity_IsGameCenterAPIOlderThanMacOS11", [] { return Unity_IsGameCenterAPIOlderThanMacOS11() == 0; }},
        {"Unity_LoadLeaderboards", none([] { Unity_LoadLeaderboards(5, "high_score"); })},
        {"Unity_LoadPreviousOccurrence", none([] { Unity_LoadPreviousOccurrence(6, kJoin); })},
        {"Unity_LoadImage", none([] { Unity_LoadImage(7, kJoin); })},
        {"Unity_GetLastImageLoadedPixelHeight", [] { return Unity_GetLastImageLoadedPixelHeight() == 0; }},
        {"Unity_GetLastImageLoadedPixelWidth", [] { return Unity_GetLastImageLoadedPixelWidth() == 0; }},
        {"Unity_SubmitScoreToLeaderboards",
         none([] { Unity_SubmitScoreToLeaderboards(8, 100, 0, "T:_ann", "high_score"); })},
        {"Unity_SubmitScoreToLeaderboard", none([] { Unity_SubmitScoreToLeaderboard(9, 100, 0, "T:_ann", kJoin); })},
        {"Unity_LoadEntriesForPlayerScope",
         none([] { Unity_LoadEntriesForPlayerScope(10, 0, 2, 1, 10, kJoin); })},
        {"Unity_LoadEntriesForPlayers", none([] { Unity_LoadEntriesForPlayers(11, "T:_bob", 2, kJoin); })},
        {"Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount",
         [] { return Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount() == 0; }},
        {"QZRegisterEntryBatchCallback", none([] { QZRegisterEntryBatchCallback(&entryBatch); })},
        {"Unity_ShowGameCenter", none([] { Unity_ShowGameCenter(); })},
        {"Unity_ShowAchievements", none([] { Unity_ShowAchievements(); })},
        {"Unity_IsPresentingGameCenter", [] { return Unity_IsPresentingGameCenter() == 0; }},
        {"Unity_IsAccessPointAvailable", [] { return Unity_IsAccessPointAvailable() == 0; }},
        {"Unity_ShowAccessPoint", none([] { Unity_ShowAccessPoint(0, 1); })},
        {"Unity_IsAccessPointShown", [] { return Unity_IsAccessPointShown() == 0; }},
        {"Unity_HideAccessPoint", none([] { Unity_HideAccessPoint(); })},
        {"Unity_SetShowHighlights", none([] { Unity_SetShowHighlights(1); })},
        {"Unity_GetAccessPointOriginX", [] { return Unity_GetAccessPointOriginX() == 0.0f; }},
        {"Unity_GetAccessPointOriginY", [] { return Unity_GetAccessPointOriginY() == 0.0f; }},
        {"Unity_GetAccessPointSizeWidth", [] { return Unity_GetAccessPointSizeWidth() == 0.0f; }},
        {"Unity_GetAccessPointSizeHeight", [] { return Unity_GetAccessPointSizeHeight() == 0.0f; }},
        {"Unity_LoadAchievements", none([] { Unity_LoadAchievements(31); })},
        {"Unity_LoadAchievementDescriptions", none([] { Unity_LoadAchievementDescriptions(32); })},
        {"Unity_LoadAchievementDescriptionImage", none([] { Unity_LoadAchievementDescriptionImage(33, "first_win"); })},
        {"Unity_GetLastAchievementImageLoadedPixelHeight",
         [] { return Unity_GetLastAchievementImageLoadedPixelHeight() == 0; }},
        {"Unity_GetLastAchievementImageLoadedPixelWidth",
         [] { return Unity_GetLastAchievementImageLoadedPixelWidth() == 0; }},
        {"Unity_GetAchievementPlaceholderImage", [] { return Unity_GetAchievementPlaceholderImage(1) == nullptr; }},
        {"Unity_ResetAchievements", none([] { Unity_ResetAchievements(34); })},
        {"Unity_IsFriendsListAvailable", [] { return Unity_IsFriendsListAvailable() == 0; }},
        {"Unity_LoadFriendsAuthorizationStatus", none([] { Unity_LoadFriendsAuthorizationStatus(41); })},
        {"Unity_LoadFriends", none([] { Unity_LoadFriends(42); })},
        {"Unity_LoadFriendsWithIdentifiers", none([] { Unity_LoadFriendsWithIdentifiers(43, "T:_bob"); })},
        {"Unity_LoadRecentPlayers", none([] { Unity_LoadRecentPlayers(44); })},
        {"Unity_LoadChallengableFriends", none([] { Unity_LoadChallengableFriends(45); })},
        {"Unity_IsFriendsPageAvailable", [] { return Unity_IsFriendsPageAvailable() == 0; }},
        {"Unity_ShowFriends", none([] { Unity_ShowFriends(); })},
        {"Unity_InitialiseGameCenterSavedGames",
         none([] { Unity_InitialiseGameCenterSavedGames(&event, &savedGameData, "|"); })},
        {"Unity_DeinitialiseGameCenterSavedGames", none([] { Unity_DeinitialiseGameCenterSavedGames(); })},
        {"Unity_FetchSavedGames", none([] { Unity_FetchSavedGames(12); })},
        {"Unity_SaveGameData", none([] { Unity_SaveGameData(13, kSavedGameBytes, 3, "slot"); })},
        {"Unity_LoadSavedGameData", none([] { Unity_LoadSavedGameData(14, kSavedGameJoins[0]); })},
        {"Unity_DeleteSavedGames", none([] { Unity_DeleteSavedGames(15, "slot"); })},
        {"Unity_ResolveConflictingSavedGames",
         none([] { Unity_ResolveConflictingSavedGames(16, kSavedGameJoins, 1, kSavedGameBytes, 3); })},
        {"Unity_InitialiseGameCenterMatches", none([] { Unity_InitialiseGameCenterMatches(&event, &matchData, "|"); })},
        {"Unity_DeinitialiseGameCenterMatches", none([] { Unity_DeinitialiseGameCenterMatches(); })},
        {"Unity_FindMatch", none([] { Unity_FindMatch(17, 2, 2, 0, 0, kMatchPlayers, 1, "play?", "{}"); })},
        {"Unity_MatchForInvite", none([] { Unity_MatchForInvite(18); })},
        {"Unity_CancelMatchmaking", none([] { Unity_CancelMatchmaking(); })},
        {"Unity_GetMatchPlayers", [] { return Unity_GetMatchPlayers() == nullptr; }},
        {"Unity_GetMatchExpectedPlayerCount", [] { return Unity_GetMatchExpectedPlayerCount() == 0; }},
        {"Unity_SendMatchData",
         [] { return Unity_SendMatchData(kSavedGameBytes, 3, 1, kMatchPlayers, 1) == 0; }},
        {"Unity_DisconnectMatch", none([] { Unity_DisconnectMatch(); })},
        {"Unity_AddPlayersToMatch",
         none([] { Unity_AddPlayersToMatch(19, 2, 3, 0, 0, kMatchPlayers, 1, "more?", "{}"); })},
        {"Unity_FinishMatchmaking", none([] { Unity_FinishMatchmaking(); })},
        {"Unity_QueryMatchActivity", none([] { Unity_QueryMatchActivity(20, -1); })},
        {"Unity_GetMaxPlayersAllowedForMatch", [] { return Unity_GetMaxPlayersAllowedForMatch(0) == -1; }},
        {"Unity_ShowMatchmaker",
         none([] { Unity_ShowMatchmaker(21, 2, 2, 0, 0, kMatchPlayers, 1, "play?", "{}", 0); })},
        {"Unity_ChooseBestHostingPlayer", none([] { Unity_ChooseBestHostingPlayer(22); })},
        {"Unity_Rematch", none([] { Unity_Rematch(23); })},
    };
    return calls;
}

// A game on its main thread: the modules initialised, signed in, the store and the dashboard in use.
// No development build: the test's record holds events and the refusals, which are written whatever
// the build.
void startGameOnThisThread() {
    // As the first plug-in call after the reset in SetUp, this binds the plug-in to the calling
    // thread.
    SetDevelopmentBuild(0);
    Unity_CoreInitialise("Core");
    QZCloud_InitializeWithGameObjectName("Cloud");
    ConnectCallback(&message);
    QZLoginCallback("Account", &message);
    // The four modules share one event callback, so the record keeps a single order across them.
    Unity_InitialiseGameCenterLocalPlayer(&event, "|");
    Unity_InitialiseGameCenterLeaderboards(&event, "|");
    Unity_InitialiseGameCenterSavedGames(&event, &savedGameData, "|");
    Unity_InitialiseGameCenterMatches(&event, &matchData, "|");
    Unity_RegisterAuthenticateHandler();
    // Runs the completions queued so far, so that the player is signed in before the store and the
    // access point are used.
    QZSim_Pump();
    // A value the refused calls would disturb: they try to write 7 and to remove the key, and the
    // test reads 3 afterwards.
    QZCloud_SetIntForKey(3, "coins");
    Unity_ShowAccessPoint(0, 1);
    // Empties the queue again, so that a later pending count speaks only of what the test itself
    // started.
    QZSim_Pump();
}

TEST_F(ThreadGuardTest, EveryExportCalledFromAnotherThreadIsRefusedWithItsLogLineAndChangesNothing) {
    startGameOnThisThread();
    // The neutral answers mean something only if the real ones differ: for a signed-out game
    // Unity_Authenticated would be 0 whether it was refused or not.
    ASSERT_EQ(1, Unity_Authenticated());
    // Forgets the events of the start-up, so each comparison below begins with an empty record.
    record().take();
    // Taken after the start-up has settled; every refused call is measured against this state.
    const std::string before = snapshot();

    for (const Call& call : everyExport()) {
        bool neutral = false;
        // Each export gets a new thread, and the flag is read after that thread has been joined.
        onAnotherThread([&] { neutral = call.refusedAnswer(); });
        EXPECT_TRUE(neutral) << call.name;
        // Exactly one line is accepted: an event, a message or a second log line besides the
        // refusal fails the row. Taking the record also clears it for the next one.
        EXPECT_EQ(std::vector<std::string>{"log " + refusal(call.name)}, record().take()) << call.name;
    }
    // Nothing was asked of the platform, nothing of the world changed, and the game's thread is
    // served as before.
    EXPECT_EQ(0, QZSim_PendingCount());
    // The text must be identical, so any change to the world that the snapshot shows is caught,
    // whichever export caused it.
    EXPECT_EQ(before, snapshot());
    EXPECT_EQ(1, Unity_Authenticated());
    // The same calls that were answered with 0 on the other threads now give the real values, 3
    // coins and a shown access point.
    EXPECT_EQ(3, QZCloud_IntForKey("coins"));
    EXPECT_EQ(1, Unity_IsAccessPointShown());
    // Calls that are served write no refusal.
    EXPECT_EQ(std::vector<std::string>{}, record().take());
}

#ifdef QZ_SOURCE_DIR
TEST_F(ThreadGuardTest, TheTableNamesEveryExportOfTheHeader) {
    std::ifstream header(QZ_SOURCE_DIR "/include/QZMacCore.h");
    // The path is fixed at build time, so the test may run where the sources are absent; it is
    // then skipped, not failed.
    if (!header) GTEST_SKIP() << "the source tree is not readable from here";
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    std::set<std::string> declared;
    // Matches QZ_EXPORT, a return type with optional stars, and the identifier right before the
    // opening parenthesis, which is captured. "QZ_EXPORT char* Unity_GetLocaleString(" would yield
    // Unity_GetLocaleString. The lookahead passes over places where "extern" follows the macro.
    const std::regex exported(R"(QZ_EXPORT\s+(?!extern)[A-Za-z_0-9 ]+?\**\s*\b([A-Za-z_0-9]+)\s*\()");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), exported); it != std::sregex_iterator();
         ++it) {
        // Group 1 is the bare name. A set makes the order of the declarations irrelevant.
        declared.insert((*it)[1]);
    }
    // QZFree is served on any thread, so the table of refusals leaves it out on purpose.
    declared.erase("QZFree");
    std::set<std::string> tabled;
    for (const Call& call : everyExport()) tabled.insert(call.name);
    // Equality works in both directions: it finds an export without a row as well as a row whose
    // export has gone from the header.
    EXPECT_EQ(declared, tabled);
}
#endif

TEST_F(ThreadGuardTest, TheFirstCallerIsServedUntilAResetAndOnlyIt) {
    // The host's first call came from a worker: the worker is the plug-in's thread from now on.
    char* locale = nullptr;
    // The worker has ended by the next line, but the binding stays with it: it does not pass to
    // the next caller.
    onAnotherThread([&] { locale = Unity_GetLocaleString(); });
    ASSERT_NE(nullptr, locale);
    // The default world's locale, so the worker got a real answer.
    EXPECT_STREQ("en_GB", locale);
    // This thread is not the bound one, yet freeing is served: the record checked below holds the
    // refusal of the next call and nothing else.
    QZFree(locale);
    // The test's own main thread is refused like any other, because being first is what counts.
    EXPECT_EQ(nullptr, Unity_GetLocaleString());
    EXPECT_EQ(std::vector<std::string>{"log " + refusal("Unity_GetLocaleString")}, record().take());

    // A reset returns the plug-in to its just-loaded state: the next caller binds it.
    QZSim_ResetPlugin();
    // The first call since the reset, made on this thread, which is now the one served.
    locale = Unity_GetLocaleString();
    ASSERT_NE(nullptr, locale);
    // Each result is a separate allocation, so it is freed before the pointer is reused.
    QZFree(locale);
    // Memory the plug-in handed out may be freed on any thread.
    locale = Unity_GetLocaleString();
    onAnotherThread([&] { QZFree(locale); });
    // Neither the calls on the newly bound thread nor the free on the other one logged a refusal.
    EXPECT_EQ(std::vector<std::string>{}, record().take());
}

TEST_F(ThreadGuardTest, AGameCallingBackFromCompletionsAPumpOnItsOwnThreadRunsIsServed) {
    startGameOnThisThread();
    // The callback is a plain function pointer, so its lambda cannot capture; the static carries
    // the result out.
    static std::string s_joinSeenInCallback;
    s_joinSeenInCallback.clear();
    // The start-up registered event() for this module; it is shut down first so that the callback
    // below can take its place.
    Unity_DeinitialiseGameCenterLeaderboards();
    Unity_InitialiseGameCenterLeaderboards(
        [](const char* name, const char* payload) {
            // Still forwards to the record, so the complete sequence can be compared below.
            event(name, payload);
            // Calls back in once, at the last event of the load.
            if (std::string(name) != "LoadLeaderboardsCompleted") return;
            // This runs on the pumping thread, not on the bound one, and is served because the
            // platform is delivering a completion there.
            char* join = Unity_GetLocalPlayerPropertiesJoin();
            // A refusal would return null and show up as <NULL> in the comparison below.
            s_joinSeenInCallback = join ? join : "<NULL>";
            QZFree(join);
        },
        "|");
    // Started on the game's own thread; the result waits in the queue until a pump.
    Unity_LoadLeaderboards(21, "high_score");
    // Drops the lines written when the load started, leaving those the pump will produce.
    record().take();

    // The completion, and with it the callback above, runs on this other thread.
    onAnotherThread([] { QZSim_Pump(); });
    const std::vector<std::string> seen = record().take();
    // The completion announces hash code 21 again before its results, so the game can tell which
    // request they answer. No refusal appears among the events.
    EXPECT_EQ((std::vector<std::string>{"event SetHashCode(21)",
                                        "event LoadLeaderboard(" + std::string(kJoin) + ")",
                                        "event LoadLeaderboardsCompleted(true)"}),
              seen);
    char* join = Unity_GetLocalPlayerPropertiesJoin();
    ASSERT_NE(nullptr, join);
    // Compares the texts: the call from inside the pump gave the same answer as the game's own
    // thread gets.
    EXPECT_EQ(join, s_joinSeenInCallback);
    QZFree(join);

    // Outside the pump, that thread is a stranger again.
    onAnotherThread([] { Unity_LoadLeaderboards(22, "high_score"); });
    // The permission ended with the pump; an ordinary call from such a thread is refused again.
    EXPECT_EQ(std::vector<std::string>{"log " + refusal("Unity_LoadLeaderboards")}, record().take());
    // The refused load did not reach the platform's queue.
    EXPECT_EQ(0, QZSim_PendingCount());
}

TEST_F(ThreadGuardTest, LoadsStartedFromManyThreadsAtOnceLeaveOnlyTheGameThreadsOnes) {
    startGameOnThisThread();
    record().take();

    constexpr int kWorkers = 4;
    constexpr int kEach = 100;
    // Holds the workers back until all have been created, so that their calls really overlap with
    // the game's.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is copied because the loop changes it; the flag is shared by reference
        // and outlives the threads, which are joined below.
        workers.emplace_back([&go, w] {
            while (!go.load()) std::this_thread::yield();
            // The hash codes run from 1000 to 1099 for the first worker up to 4000 to 4099 for the
            // last, clear of the game's 1 to 100. A worker's load that slipped through would be
            // recognisable by its number.
            for (int i = 0; i < kEach; ++i) Unity_LoadLeaderboards(1000 * (w + 1) + i, "high_score");
        });
    }
    go.store(true);
    // The bound thread starts its own loads while the workers are calling.
    for (int i = 0; i < kEach; ++i) Unity_LoadLeaderboards(i + 1, "high_score");
    // Joined before the record is read, so every refusal has arrived. Destroying a std::thread
    // that is still joinable would end the process.
    for (std::thread& worker : workers) worker.join();

    // The workers' refusals interleave with the game's own starts, which stay in the game's order.
    int refused = 0;
    std::vector<std::string> started;
    for (std::string& line : record().take()) {
        // Refusals are counted, not placed, since their position among the other lines depends on
        // scheduling.
        if (line == "log " + refusal("Unity_LoadLeaderboards")) {
            ++refused;
        } else {
            // Whatever is not a refusal keeps its relative order for the exact comparison below.
            started.push_back(std::move(line));
        }
    }
    // 4 workers with 100 calls each make 400 refusals, one per call.
    EXPECT_EQ(kWorkers * kEach, refused);
    // A served load writes two lines at once, its hash code and then the start event.
    std::vector<std::string> expectedStarts;
    for (int i = 0; i < kEach; ++i) {
        expectedStarts.push_back("event SetHashCode(" + std::to_string(i + 1) + ")");
        expectedStarts.push_back("event LoadLeaderboardsStarted()");
    }
    // Exact equality shows that no foreign load got in and that no hash code was separated from
    // its start event.
    EXPECT_EQ(expectedStarts, started);
    // One completion waits for each of the game's 100 loads and none for the workers' 400.
    EXPECT_EQ(kEach, QZSim_PendingCount());
    QZSim_Pump();
    // The pump answers the loads in the order they were started, three lines each: the hash code,
    // the leaderboard and the end of the load.
    std::vector<std::string> expected;
    for (int i = 0; i < kEach; ++i) {
        expected.push_back("event SetHashCode(" + std::to_string(i + 1) + ")");
        expected.push_back("event LoadLeaderboard(" + std::string(kJoin) + ")");
        expected.push_back("event LoadLeaderboardsCompleted(true)");
    }
    EXPECT_EQ(expected, record().take());
}

}  // namespace
