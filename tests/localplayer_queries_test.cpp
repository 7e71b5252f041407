// The local-player module's lifecycle and its immediate answers: initialise's checks, the neutral
// results of every function before initialise, and the restriction answers by version and sign-in.

#include <gtest/gtest.h>

#include <functional>

#include "localplayer_fixture.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

// A second callback whose entries start with "other" instead of "lp", so a test can see which of
// the two was called. Both texts are appended to a std::string and must not be null.
void otherCallback(const char* eventName, const char* payload) {
    Timeline::get().add(std::string("other ") + eventName + "(" + payload + ")");
}

class LifecycleTest : public LocalPlayerTest {};

TEST_F(LifecycleTest, InitialiseChecksCallbackThenSeparatorThenInitialisedState) {
    // With both arguments missing the callback is the one reported, which fixes the order of the
    // checks.
    Unity_InitialiseGameCenterLocalPlayer(nullptr, nullptr);
    Unity_InitialiseGameCenterLocalPlayer(nullptr, "|");
    Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, nullptr);
    EXPECT_EQ((Strings{error("Unity_InitialiseGameCenterLocalPlayer - unityCallback is nil."),
                       error("Unity_InitialiseGameCenterLocalPlayer - unityCallback is nil."),
                       error("Unity_InitialiseGameCenterLocalPlayer - separator is nil.")}),
              timeline());
    // Nothing was stored by the refused calls.
    EXPECT_EQ(0, Unity_Authenticated());
    // Read from the module's state directly, since the getters could not tell a stored callback
    // from a missing one while the module is not initialised.
    EXPECT_EQ(nullptr, qz::m_unityGameCenterLocalPlayerCallback);
    EXPECT_EQ(std::nullopt, qz::m_gameCenterLocalPlayerSeparator);
    timeline();

    initialise("|");
    // Valid arguments, but the module is already initialised: the call is refused and neither
    // "other" nor "#" may show up below.
    Unity_InitialiseGameCenterLocalPlayer(&otherCallback, "#");
    EXPECT_EQ(
        (Strings{
            line("Unity_InitialiseGameCenterLocalPlayer - Authenticated to GC: FALSE."),
            error("Unity_InitialiseGameCenterLocalPlayer - GameCenterLocalPlayer is already initialised.")}),
        timeline());

    // The first callback and separator stay.
    Unity_RegisterAuthenticateHandler();
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    // The "|" between id and name is the first call's separator; had the refused call stored its
    // own, this would read "A:_ann#Ann".
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
}

TEST_F(LifecycleTest, InitialiseReportsTheSignInStateAndTouchesNothingElse) {
    signedIn();
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    initialise("::");
    // The platform's sign-in is independent of the module's state, so a new initialise finds the
    // player still signed in and logs TRUE.
    EXPECT_EQ(Strings{line("Unity_InitialiseGameCenterLocalPlayer - Authenticated to GC: TRUE.")},
              timeline());
    // A count of -1 means that there is no registry, while 0 would be an empty one. Initialising
    // creates none, even with a signed-in player.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
    EXPECT_EQ(0, QZSim_PendingCount());
    // A separator that is not UTF-8 is taken as the empty text.
    Unity_DeinitialiseGameCenterLocalPlayer();
    initialise("\xff\xfe");
    // The stored value is an empty text, not nullopt, so this separator passes the nil check and
    // the module is initialised.
    EXPECT_EQ(std::optional<std::string>(""), qz::m_gameCenterLocalPlayerSeparator);
}

// Every function's neutral answer and line while the module is not initialised: before the first
// initialise, and again after a deinitialise.
TEST_F(LifecycleTest, BeforeInitialiseAndAfterDeinitialiseEveryFunctionAnswersNeutrally) {
    struct Case {
        // The name as the log line gives it, which for the photo height differs from the function
        // called.
        const char* function;
        std::function<std::string()> call;  // the result as text
        // The expected result as text; "<NULL>" stands for a null string and "-" for a function
        // without a result.
        const char* neutral;
    };
    // std::to_string turns the byte into a number; appended to a string directly, a uint8_t would
    // become a character.
    auto text = [](uint8_t b) { return std::to_string(b); };
    // The neutral answers lean to the strict side: not authenticated, but underage and restricted,
    // so a game that asks too early is told 1 for the three restrictions.
    const Case cases[] = {
        {"Unity_GetPlayerPropertiesJoin", [] { return own(Unity_GetPlayerPropertiesJoin("A:_ann")); },
         "<NULL>"},
        {"Unity_GetLocalPlayerPropertiesJoin", [] { return own(Unity_GetLocalPlayerPropertiesJoin()); },
         "<NULL>"},
        {"Unity_Authenticated", [&] { return text(Unity_Authenticated()); }, "0"},
        {"Unity_GamePlayerID", [] { return own(Unity_GamePlayerID()); }, "<NULL>"},
        {"Unity_Underage", [&] { return text(Unity_Underage()); }, "1"},
        {"Unity_MultiplayerGamingRestricted", [&] { return text(Unity_MultiplayerGamingRestricted()); }, "1"},
        {"Unity_PersonalisedCommunicationRestricted",
         [&] { return text(Unity_PersonalisedCommunicationRestricted()); }, "1"},
        {"Unity_RegisterAuthenticateHandler",
         [] {
             Unity_RegisterAuthenticateHandler();
             return std::string("-");
         },
         "-"},
        {"Unity_UnregisterAuthenticateHandler",
         [] {
             Unity_UnregisterAuthenticateHandler();
             return std::string("-");
         },
         "-"},
        {"Unity_GetLastPhotoForSizeLoadedPixelWidth",
         [] { return std::to_string(Unity_GetLastPhotoForSizeLoadedPixelWidth()); }, "0"},
        {"Unity_GetLastPhotoForSizeLoadedHeight",
         [] { return std::to_string(Unity_GetLastPhotoForSizeLoadedPixelHeight()); }, "0"},
    };

    // The order matters: the first round needs a module that was never initialised, and the second
    // one signs in and deinitialises first.
    for (bool afterDeinitialise : {false, true}) {
        if (afterDeinitialise) {
            signedIn();
            Unity_DeinitialiseGameCenterLocalPlayer();
            timeline();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.function) + (afterDeinitialise ? " after deinitialise" : ""));
            EXPECT_EQ(c.neutral, c.call());
            // Reading the timeline inside the loop ties one line to each function and leaves it
            // empty for the next.
            EXPECT_EQ(Strings{notInitialised(c.function)}, timeline());
        }
        // Register refused: nothing was installed, so nothing runs.
        EXPECT_EQ(0, pump());
    }
}

TEST_F(LifecycleTest, SignedOutQueriesAnswerNeutrallyWithoutALine) {
    // The handler is never registered, so the world's silent sign-in does not run and the player
    // stays signed out.
    initialise();
    timeline();
    EXPECT_EQ(0, Unity_Authenticated());
    EXPECT_EQ("<NULL>", own(Unity_GamePlayerID()));
    // The same values as before initialise. The difference is the log: being signed out is a
    // normal state and gives no line.
    EXPECT_EQ(1, Unity_Underage());
    EXPECT_EQ(1, Unity_MultiplayerGamingRestricted());
    EXPECT_EQ(1, Unity_PersonalisedCommunicationRestricted());
    EXPECT_EQ(Strings{}, timeline());
}

TEST_F(LifecycleTest, PropertiesJoinsOfUnknownPlayersAreNullWithTheirLine) {
    initialise();
    timeline();
    EXPECT_EQ("<NULL>", own(Unity_GetPlayerPropertiesJoin(nullptr)));
    EXPECT_EQ("<NULL>", own(Unity_GetPlayerPropertiesJoin("A:_nobody")));
    // 0xC3 opens a two-byte sequence and 0x28 cannot continue it, so the identifier is not UTF-8
    // and is looked up as the empty text.
    EXPECT_EQ("<NULL>", own(Unity_GetPlayerPropertiesJoin("\xc3\x28")));
    // No sign-in check: the local player's join follows the registry only.
    EXPECT_EQ("<NULL>", own(Unity_GetLocalPlayerPropertiesJoin()));
    // For a given identifier the not-found line carries the GameCenterLeaderboard tag, so these
    // two are built with logErrorLine; error() would put this module's tag in front. The last line
    // shows that the local player's id is known even while signed out.
    EXPECT_EQ(
        (Strings{
            error("Unity_GetPlayerPropertiesJoin - identifier is nil."),
            logErrorLine("[GameCenterLeaderboard] [Native] Unity_GetPlayerPropertiesJoin - Player not found "
                         "with identifier:A:_nobody."),
            logErrorLine("[GameCenterLeaderboard] [Native] Unity_GetPlayerPropertiesJoin - Player not found "
                         "with identifier:."),
            error("Unity_GetLocalPlayerPropertiesJoin - Player not found with identifier:A:_ann.")}),
        timeline());

    // Adding the player by hand is enough for the join, although nobody has signed in.
    GameCenterLocalPlayer::addPlayer(localPlayerObject(), "A:_ann");
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
}

TEST_F(LifecycleTest, DeinitialiseLogsWhatItRemoves) {
    // No registry: only the completion line.
    Unity_DeinitialiseGameCenterLocalPlayer();
    EXPECT_EQ(Strings{line("Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation completed.")},
              timeline());

    // An empty registry: the count line with 0.
    initialise();
    // Adding and removing one player leaves both maps in place but empty, a state that initialise
    // alone does not produce.
    GameCenterLocalPlayer::addPlayer(localPlayerObject(), "x");
    GameCenterLocalPlayer::removePlayer("x");
    timeline();
    Unity_DeinitialiseGameCenterLocalPlayer();
    EXPECT_EQ((Strings{line("Unity_DeinitialiseGameCenterLocalPlayer - Removing players count '0'"),
                       line("Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation completed.")}),
              timeline());
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());

    // One player, the recorded local player included.
    signedIn();
    Unity_DeinitialiseGameCenterLocalPlayer();
    // The removal lines come between the count and the completion, one for each registered
    // identifier.
    EXPECT_EQ(
        (Strings{line("Unity_DeinitialiseGameCenterLocalPlayer - Removing players count '1'"),
                 line("Unity_DeinitialiseGameCenterLocalPlayer - Removing player with identifier 'A:_ann'"),
                 line("Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation completed.")}),
        timeline());
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
    EXPECT_EQ(-1, qz::RegisteredObserverCount());

    // A registry map without observer map is dropped without the count line.
    qz::m_players.emplace();
    Unity_DeinitialiseGameCenterLocalPlayer();
    EXPECT_EQ(Strings{line("Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation completed.")},
              timeline());
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
}

TEST_F(LifecycleTest, ALaterInitialiseReplacesCallbackAndSeparator) {
    signedIn();
    Unity_DeinitialiseGameCenterLocalPlayer();
    // Allowed here because the deinitialise came first; on an initialised module the same call is
    // refused.
    Unity_InitialiseGameCenterLocalPlayer(&otherCallback, "#");
    // Deinitialising emptied the registry, so the join and the change event below need the player
    // added again.
    qz::GameCenterLocalPlayer::addPlayer(localPlayerObject(), "A:_ann");
    timeline();
    EXPECT_EQ("A:_ann#Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
    changePlayer("A:_ann");
    // The observer made by addPlayer reports to the callback in force now, with the identifier the
    // player was registered under.
    EXPECT_EQ(Strings{"other PlayerDidChange(A:_ann)"}, timeline());
}

TEST_F(LifecycleTest, WithoutDevelopmentBuildOnlyListenersHearTheRefusals) {
    // Overrides the fixture's development build, so the platform log stays silent and only the
    // listener can add entries.
    SetDevelopmentBuild(0);
    auto listener = Timeline::listener("L");
    qz::QZOutput::RegisterLogListener(listener);
    initialise();
    // The module is initialised and nobody is signed in, so this call answers without a line; the
    // one after the deinitialise is the refusal.
    Unity_Underage();
    Unity_DeinitialiseGameCenterLocalPlayer();
    Unity_Underage();
    const std::string message = tag("Unity_Underage - GameCenterLocalPlayer is not initialised yet.");
    // A single entry: the plain lines of initialise and deinitialise do not reach the listener.
    // The refusal arrives with an error object that carries the same message as its reason.
    EXPECT_EQ((Strings{"listener L: " + message + " [" +
                       qz::QZOutput::GetErrorString(
                           platform::makeError("com.example.game", -1, {{"Error reason", message}})) +
                       "]"}),
              timeline());
    qz::QZOutput::UnregisterLogListener(listener);
}

// Restriction answers: the sign-in test first, then the version of the running system.
struct RestrictionCase {
    // The system version the simulated world reports, with two or three parts.
    const char* version;
    // The player's flags: "underage" (which always restricts personalized communication), "restricted"
    // (both restrictions, not underage) or "free" (none).
    const char* player;
    // The expected answers, where 1 means underage or restricted.
    uint8_t underage, multiplayer, personalised;
};

class RestrictionTest : public LocalPlayerTest, public ::testing::WithParamInterface<RestrictionCase> {};

TEST_P(RestrictionTest, SignedInAnswersDependOnTheVersion) {
    const RestrictionCase& c = GetParam();
    // A std::string, so that the comparisons below look at the text and not at pointers.
    const std::string player = c.player;
    const std::string flags =
        player == "underage"     ? R"("underage": true, "multiplayerGamingRestricted": false)"
        : player == "restricted" ? R"("underage": false, "multiplayerGamingRestricted": true,
                                      "personalizedCommunicationRestricted": true)"
                                 : R"("underage": false, "multiplayerGamingRestricted": false,
                                      "personalizedCommunicationRestricted": false)";
    // Replaces the fixture's world before the module is initialised, so version and flags are in
    // force for the whole sign-in.
    loadWorld(std::string(R"({"system": {"version": ")") + c.version +
              R"("}, "localPlayer": {"authenticated": false, "signIn": "silent", "gamePlayerID": "A:_ann",
                 "playerID": "G:ann", )" +
              flags + "}}");
    signedIn();
    EXPECT_EQ(c.underage, Unity_Underage());
    EXPECT_EQ(c.multiplayer, Unity_MultiplayerGamingRestricted());
    EXPECT_EQ(c.personalised, Unity_PersonalisedCommunicationRestricted());
    // Answers that the version alone decides are given without a line as well.
    EXPECT_EQ(Strings{}, timeline());
}

// The underage answer follows the player's flag at every version listed. Multiplayer is 1 below
// 10.15 whatever the flag says, and personalised communication is 1 below 11.0. The "free" player
// shows both steps: 0,1,1 on 10.14, then 0,0,1 on 10.15 and 0,0,0 on 11.0.
INSTANTIATE_TEST_SUITE_P(
    Versions, RestrictionTest,
    ::testing::Values(
        RestrictionCase{"10.14", "underage", 1, 1, 1}, RestrictionCase{"10.14.6", "underage", 1, 1, 1},
        RestrictionCase{"10.15", "underage", 1, 0, 1}, RestrictionCase{"10.15.7", "underage", 1, 0, 1},
        RestrictionCase{"11.0", "underage", 1, 0, 1}, RestrictionCase{"14.4", "underage", 1, 0, 1},
        RestrictionCase{"10.14", "restricted", 0, 1, 1}, RestrictionCase{"10.15", "restricted", 0, 1, 1},
        RestrictionCase{"11.0", "restricted", 0, 1, 1}, RestrictionCase{"10.14", "free", 0, 1, 1},
        RestrictionCase{"10.15", "free", 0, 0, 1}, RestrictionCase{"11.0", "free", 0, 0, 0},
        RestrictionCase{"14.4", "free", 0, 0, 0}),
    [](const ::testing::TestParamInfo<RestrictionCase>& info) {
        std::string name = std::string("macOS_") + info.param.version + "_" + info.param.player;
        // GoogleTest accepts only letters, digits and underscores in these names, so 10.14.6 with
        // "underage" becomes "macOS_10_14_6_underage". Version and player together keep the names
        // unique, which is required too.
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

TEST_F(LocalPlayerTest, OnOldSystemsTheLocalPlayerIsNamedByItsPlayerID) {
    // Set before the sign-in, because the handler's run picks the id under which the player is
    // registered.
    setSystemVersion("10.14.5");
    signedIn();
    EXPECT_EQ("G:ann", own(Unity_GamePlayerID()));
    EXPECT_EQ("G:ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
    // The recorded id is the same one the getters give, so the registry lookup behind the join
    // finds its entry.
    EXPECT_EQ(std::optional<std::string>("G:ann"), qz::m_localPlayerGamePlayerID);
}

}  // namespace
}  // namespace qztest
