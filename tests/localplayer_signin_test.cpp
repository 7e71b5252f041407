// Sign-in as a game drives it: initialise, register the authenticate handler, pump the platform, read
// the player's facts; signing out and in, a sign-in through the platform's view controller, errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QZMacCore/ModuleState.h"
#include "localplayer_fixture.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

// The C string belongs to the caller and is released with std::free. The parsed json holds its own
// copy, so freeing before the return is fine.
nlohmann::json snapshot() {
    char* text = QZSim_Snapshot();
    nlohmann::json json = nlohmann::json::parse(text);
    std::free(text);
    return json;
}

// The views on screen, by their "view" member.
Strings presentedViews() {
    Strings views;
    // The snapshot needs a name: looping over snapshot()["presented"] would keep a reference into
    // a temporary that is gone before the first step. On a const json, operator[] does not create
    // a missing key, so "presented" must exist.
    const nlohmann::json all = snapshot();
    for (const auto& view : all["presented"]) views.push_back(view["view"].get<std::string>());
    return views;
}

class SignInTest : public LocalPlayerTest {};

TEST_F(SignInTest, ASilentSignInRegistersTheLocalPlayerAndAnswersItsFacts) {
    initialise();
    EXPECT_EQ(Strings{line("Unity_InitialiseGameCenterLocalPlayer - Authenticated to GC: FALSE.")},
              timeline());

    Unity_RegisterAuthenticateHandler();
    EXPECT_EQ(Strings{}, timeline());  // the platform answers later
    // Installing the handler registers nobody; the registry appears with the first signed-in run.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());

    pump();
    // The log line comes before the callback, and the callback is told the state the platform
    // reports at that moment.
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());

    EXPECT_EQ(1, Unity_Authenticated());
    EXPECT_EQ("A:_ann", own(Unity_GamePlayerID()));
    EXPECT_EQ(0, Unity_Underage());
    EXPECT_EQ(0, Unity_MultiplayerGamingRestricted());
    EXPECT_EQ(0, Unity_PersonalisedCommunicationRestricted());
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetPlayerPropertiesJoin("A:_ann")));
    // None of the answers above writes a line once the player is signed in.
    EXPECT_EQ(Strings{}, timeline());

    // A registration has two halves, the player and an observer for its changes, and the counts
    // must move together.
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    EXPECT_EQ(std::optional<std::string>("A:_ann"), qz::m_localPlayerGamePlayerID);
    // Triggers the observer, which proves that it is attached and not merely counted.
    changePlayer("A:_ann");
    EXPECT_EQ(Strings{"lp PlayerDidChange(A:_ann)"}, timeline());
}

TEST_F(SignInTest, SigningOutKeepsTheRegistrationAndSigningInAgainReplacesIt) {
    signedIn();
    // Kept to check later that the registry still holds this very object after the sign-out.
    auto ann = localPlayerObject();

    act(R"({"action": "signOut"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());
    EXPECT_EQ(0, Unity_Authenticated());
    // These answers ask for the sign-in first, so they turn neutral although the player is still
    // registered.
    EXPECT_EQ("<NULL>", own(Unity_GamePlayerID()));
    EXPECT_EQ(1, Unity_Underage());
    EXPECT_EQ(1, Unity_MultiplayerGamingRestricted());
    EXPECT_EQ(1, Unity_PersonalisedCommunicationRestricted());
    EXPECT_EQ(Strings{}, timeline());
    // The handler leaves the registry alone while signed out.
    EXPECT_EQ(std::optional<std::string>("A:_ann"), qz::m_localPlayerGamePlayerID);
    EXPECT_EQ(ann, GameCenterLocalPlayer::findPlayer("A:_ann"));

    act(R"({"action": "signIn"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    EXPECT_EQ("A:_ann", own(Unity_GamePlayerID()));
    // The second signed-in run removes the earlier registration before adding the new one, so the
    // counts stay at 1.
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    changePlayer("A:_ann");
    // One event, not two: an observer left over from the first sign-in would report the same
    // change again.
    EXPECT_EQ(Strings{"lp PlayerDidChange(A:_ann)"}, timeline());
}

class ViewControllerSignInTest : public LocalPlayerTest {
  protected:
    // Here the platform hands the handler a view controller to show, and the player is signed in
    // only after the view is completed.
    const char* initialWorld() const override {
        return R"({"localPlayer": {"authenticated": false, "signIn": "viewController", "gamePlayerID": "A:_ann",
                   "displayName": "Ann"}})";
    }
};

TEST_F(ViewControllerSignInTest, TheSignInViewIsPresentedFromTheMainWindowThenCompleted) {
    initialise();
    Unity_RegisterAuthenticateHandler();
    timeline();
    pump();
    // Presenting the view does not end the run. It goes on to report the current state, which is
    // still FALSE, so the game hears false first and true in a later run.
    EXPECT_EQ(
        (Strings{line("authenticateHandler - GameCenter login viewController is being presented."),
                 line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());
    EXPECT_EQ(Strings{"signIn"}, presentedViews());
    // The run took place while signed out, so it created no registry.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());

    // Completing the view signs the player in and makes the platform run the handler a second
    // time.
    act(R"({"action": "completeSignIn"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    EXPECT_EQ(Strings{}, presentedViews());
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
}

TEST_F(ViewControllerSignInTest, WithoutAMainWindowOrContentViewControllerNothingIsPresented) {
    // Two machines: one without a main window, and one whose window has no content view controller
    // to present from.
    for (const char* machine :
         {R"({"mainWindow": null})", R"({"mainWindow": {"contentViewController": false}})"}) {
        SCOPED_TRACE(machine);
        // Each round starts from reset modules; otherwise the second round's initialise would be
        // refused as already initialised. The development build is set again after the reset
        // because the expected lines depend on it.
        qz::ResetAllModules();
        SetDevelopmentBuild(1);
        loadWorld(std::string(R"({"system": )") + machine +
                  R"(, "localPlayer": {"authenticated": false, "signIn": "viewController"}})");
        timeline();
        initialise();
        Unity_RegisterAuthenticateHandler();
        timeline();
        pump();
        // The same three entries as when the view does appear: the "is being presented" line is
        // written before it is known whether there is anything to present from.
        EXPECT_EQ((Strings{line("authenticateHandler - GameCenter login viewController is being presented."),
                           line("authenticateHandler - Authenticated to GC: FALSE."),
                           "lp AuthenticateHandler(false)"}),
                  timeline());
        // The list of views is therefore what tells this case from a real presentation.
        EXPECT_EQ(Strings{}, presentedViews());
    }
}

class FailingSignInTest : public LocalPlayerTest {
  protected:
    // Here the platform's answer to the sign-in is an error, and the player stays signed out.
    const char* initialWorld() const override {
        return R"({"localPlayer": {"authenticated": false, "signIn": "error", "gamePlayerID": "A:_ann",
                   "signInError": {"domain": "GKErrorDomain", "code": 3, "description": "No network."}}})";
    }
};

TEST_F(FailingSignInTest, AFailedSignInLogsTheErrorThenReportsFalse) {
    auto listener = Timeline::listener("L");
    qz::QZOutput::RegisterLogListener(listener);
    initialise();
    Unity_RegisterAuthenticateHandler();
    timeline();
    pump();
    const auto failure = platform::makeError("GKErrorDomain", 3, {{"NSLocalizedDescription", "No network."}});
    const std::string message = tag("authenticateHandler - Operation finished with an error.");
    // The error is logged first and also reaches the listener. It does not end the run: the state
    // is logged and the callback told afterwards, so the game gets its false.
    EXPECT_EQ(
        (Strings{logErrorLine(message, failure),
                 "listener L: " + message + " [" + qz::QZOutput::GetErrorString(failure) + "]",
                 line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());
    // As the player is not signed in, the run registers nobody.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
    EXPECT_EQ("<NULL>", own(Unity_GamePlayerID()));
    qz::QZOutput::UnregisterLogListener(listener);
}

TEST_F(SignInTest, ASignInFailingLaterKeepsThePreviousRegistration) {
    signedIn();
    // Ends the session with an error, unlike "signOut", which gives the handler none.
    act(R"({"action": "failSignIn", "error": {"domain": "GKErrorDomain", "code": 2, "description": "Cancelled."}})");
    pump();
    const auto failure = platform::makeError("GKErrorDomain", 2, {{"NSLocalizedDescription", "Cancelled."}});
    EXPECT_EQ(
        (Strings{logErrorLine(tag("authenticateHandler - Operation finished with an error."), failure),
                 line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());
    EXPECT_EQ(std::optional<std::string>("A:_ann"), qz::m_localPlayerGamePlayerID);
    // The join follows the registry and not the sign-in, so it still answers while the state is
    // FALSE.
    EXPECT_EQ("A:_ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
}

TEST_F(SignInTest, AnErrorWhileSignedInStillRegistersAndReportsTrue) {
    signedIn();
    // The platform may report a failed re-authentication while the player stays signed in; no world
    // action does that, so the run is queued on the simulated local player directly.
    const auto failure = platform::makeError("GKErrorDomain", 3, {{"NSLocalizedDescription", "Offline."}});
    // The queued function gives the handler's two arguments, no view controller and an error. It
    // holds its own copy of the error pointer because it runs later, in the pump.
    platform::sim::world().localPlayer->queueHandlerRun(
        [failure]() -> std::pair<platform::ViewControllerPtr, platform::ErrorPtr> {
            return {nullptr, failure};
        });
    pump();
    // The error does not decide the outcome; the platform's sign-in state does, so the error line
    // is followed by TRUE.
    EXPECT_EQ(
        (Strings{logErrorLine(tag("authenticateHandler - Operation finished with an error."), failure),
                 line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(GameCenterLocalPlayer::findPlayer("A:_ann"), localPlayerObject());
}

TEST_F(SignInTest, RegisterAndUnregisterRefuseTheirRepeats) {
    initialise();
    timeline();
    Unity_RegisterAuthenticateHandler();
    // Refused because the first call already registered the handler. The expected list has one
    // line, so the first call was silent.
    Unity_RegisterAuthenticateHandler();
    EXPECT_EQ(
        Strings{error("Unity_RegisterAuthenticateHandler - Authenticate handler is already registered.")},
        timeline());
    Unity_UnregisterAuthenticateHandler();
    // The same rule the other way round: the first call succeeds without a line and the repeat is
    // refused.
    Unity_UnregisterAuthenticateHandler();
    EXPECT_EQ(Strings{error("Unity_UnregisterAuthenticateHandler - Authenticate handler is not registered.")},
              timeline());

    // The run queued by the first install finds the handler unregistered: it does nothing at all.
    pump();
    // A run checks whether the handler is still registered before anything else, so there is not
    // even a state line or a callback.
    EXPECT_EQ(Strings{}, timeline());
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());

    // Registering again installs the handler again, which acts.
    Unity_RegisterAuthenticateHandler();
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
}

TEST_F(SignInTest, ASecondRunForTheSamePlayerKeepsOneRegistration) {
    signedIn();
    Unity_UnregisterAuthenticateHandler();
    Unity_RegisterAuthenticateHandler();  // installing again makes the platform run it again
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    // Registering the same id again replaces the entry together with its observer, and the single
    // event below confirms it.
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    changePlayer("A:_ann");
    EXPECT_EQ(Strings{"lp PlayerDidChange(A:_ann)"}, timeline());
}

TEST_F(SignInTest, ASignedInRunUnderAnotherIdReplacesThePreviousLocalPlayer) {
    signedIn();
    // Before 10.14.6 the same player is known by its playerID: the next run registers it under that.
    setSystemVersion("10.14.5");
    // The player is already signed in; the action is used to make the platform run the handler
    // under the new version.
    act(R"({"action": "signIn"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    EXPECT_EQ(std::optional<std::string>("G:ann"), qz::m_localPlayerGamePlayerID);
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    // The entry under the former id is removed through the recorded local player id, so the player
    // is not listed twice.
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("A:_ann"));
    EXPECT_EQ("G:ann|Ann", own(Unity_GetLocalPlayerPropertiesJoin()));
    // The world still knows the player as "A:_ann", while the event carries the key of the
    // registration, "G:ann".
    changePlayer("A:_ann");
    EXPECT_EQ(Strings{"lp PlayerDidChange(G:ann)"}, timeline());
}

TEST_F(SignInTest, ASignInByAnotherPlayerReplacesThePreviousLocalPlayer) {
    // The state a signed-in run for Bob leaves behind, as if Bob had used this machine before Ann.
    initialise();
    // Both steps are needed: the entry is what has to go, and the recorded id is how the handler's
    // run finds it. With the entry alone, Bob would look like any other registered player and
    // stay.
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_bob"), "A:_bob");
    qz::m_localPlayerGamePlayerID = "A:_bob";
    timeline();

    Unity_RegisterAuthenticateHandler();
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    EXPECT_EQ(std::optional<std::string>("A:_ann"), qz::m_localPlayerGamePlayerID);
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("A:_bob"));
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    // Bob's observer went with his entry, so a change to him is no longer reported.
    changePlayer("A:_bob");
    EXPECT_EQ(Strings{}, timeline());
}

TEST_F(SignInTest, AnEntryRegistrationOfTheLocalPlayerOutlivesTheHandlerUntilDeinitialise) {
    initialise();
    // What entry loading does with the local player's entry before any signed-in handler run.
    GameCenterLocalPlayer::addPlayer(localPlayerObject(), "A:_ann|entry");
    Unity_RegisterAuthenticateHandler();
    pump();
    timeline();
    // The same player object under two keys. The handler removes the entry of the recorded local
    // player id, and none was recorded yet, so the earlier entry stays beside the new "A:_ann".
    EXPECT_EQ(2, qz::RegisteredPlayerCount());

    // Entry loading's removal of its previous players no longer takes the local player away.
    GameCenterLocalPlayer::removePlayer("A:_ann|entry");
    // The removal is refused because the entry's player is the local player now; the count stays
    // at 2 and both observers keep reporting.
    EXPECT_EQ(2, qz::RegisteredPlayerCount());
    changePlayer("A:_ann");
    const Strings changes = timeline();
    EXPECT_EQ(2u, changes.size());
    // The order of the two events is not fixed, so they are compared as a set. With three
    // iterators std::is_permutation takes the second range to be as long as the first, which is
    // why the size is checked before.
    EXPECT_TRUE(std::is_permutation(
        changes.begin(), changes.end(),
        Strings{"lp PlayerDidChange(A:_ann|entry)", "lp PlayerDidChange(A:_ann)"}.begin()));

    Unity_DeinitialiseGameCenterLocalPlayer();
    const Strings teardown = timeline();
    // Has to stop the test on failure, since the checks below read entries 0 to 3.
    ASSERT_EQ(4u, teardown.size());
    EXPECT_EQ(line("Unity_DeinitialiseGameCenterLocalPlayer - Removing players count '2'"), teardown[0]);
    // Entries 1 and 2 are the removal lines, again in no fixed order; the count line before them
    // and the completion line after them have fixed places.
    EXPECT_TRUE(std::is_permutation(
        teardown.begin() + 1, teardown.begin() + 3,
        Strings{
            line("Unity_DeinitialiseGameCenterLocalPlayer - Removing player with identifier 'A:_ann|entry'"),
            line("Unity_DeinitialiseGameCenterLocalPlayer - Removing player with identifier 'A:_ann'")}
            .begin()));
    EXPECT_EQ(line("Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation completed."), teardown[3]);
    // Deinitialising clears everything, including the local player's entries that removePlayer
    // would not take.
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
    EXPECT_EQ(-1, qz::RegisteredObserverCount());
    EXPECT_EQ(std::nullopt, qz::m_localPlayerGamePlayerID);
    changePlayer("A:_ann");
    EXPECT_EQ(Strings{}, timeline());
}

TEST_F(SignInTest, AHandlerRegisteredBeforeDeinitialiseKeepsActingOnTheOldCallback) {
    signedIn();
    // This clears the registry but neither uninstalls the handler nor forgets the callback, so
    // later sign-in changes are still reported to it.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();

    act(R"({"action": "signOut"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: FALSE."), "lp AuthenticateHandler(false)"}),
        timeline());

    // Signing in again registers the player in a fresh registry, with the module not initialised.
    act(R"({"action": "signIn"})");
    pump();
    EXPECT_EQ(
        (Strings{line("authenticateHandler - Authenticated to GC: TRUE."), "lp AuthenticateHandler(true)"}),
        timeline());
    // The signed-in run adds the player without asking whether the module is initialised, and
    // creates the maps anew.
    EXPECT_EQ(1, qz::RegisteredPlayerCount());

    initialise();
    timeline();
    // The handler's registration outlives both deinitialise and initialise. A game that wants to
    // install it again has to unregister it first.
    Unity_RegisterAuthenticateHandler();
    EXPECT_EQ(
        Strings{error("Unity_RegisterAuthenticateHandler - Authenticate handler is already registered.")},
        timeline());
}

}  // namespace
}  // namespace qztest
