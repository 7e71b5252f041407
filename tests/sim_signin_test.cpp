// Sign-in of the simulated local player: the authenticate handler's runs for each sign-in mode, the
// actions that change the state, and the operations refused while signed out.

#include <string>
#include <vector>

#include "sim_support.h"

namespace {

using simtest::SimTest;

// Installs an authenticate handler that records each run as "vc"/"-" and the error code.
class SimSignInTest : public SimTest {
protected:
    // The " in"/" out" suffix is read from the player while the handler runs, not when the change
    // was queued, so a late run shows the state of that moment. A silent sign-in records "- in", a
    // failed one "- error 3 out". The handler belongs to the current world's local player, so a
    // test that loads another world must call this again.
    void install() {
        p().localPlayer()->setAuthenticateHandler([this](platform::ViewControllerPtr vc, platform::ErrorPtr error) {
            runs.push_back(std::string(vc ? "vc" : "-") + (error ? " error " + std::to_string(error->code()) : "") +
                           (p().localPlayer()->isAuthenticated() ? " in" : " out"));
            // Overwritten on each run, so a later run without a view controller sets it back to
            // null. A test has to present it before it pumps the next run.
            lastViewController = vc;
        });
    }
    std::vector<std::string> runs;
    platform::ViewControllerPtr lastViewController;
};

// Installing the handler only queues its run. The player stays signed out until the pump, which
// signs in and runs the handler in one completion, hence the count of 1.
TEST_F(SimSignInTest, SilentSignInRunsTheHandlerOnlyWhenPumped) {
    load(R"({"localPlayer": {"authenticated": false, "signIn": "silent"}})");
    EXPECT_FALSE(p().localPlayer()->isAuthenticated());
    install();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(simtest::snapshot()["pending"], nlohmann::json::array({"authenticateHandler"}));
    EXPECT_FALSE(p().localPlayer()->isAuthenticated());
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(runs, (std::vector<std::string>{"- in"}));
}

TEST_F(SimSignInTest, AlreadySignedInPlayerIsReportedAtOnceWhateverTheMode) {
    load(R"({"localPlayer": {"authenticated": true, "signIn": "viewController"}})");
    install();
    pump();
    EXPECT_EQ(runs, (std::vector<std::string>{"- in"}));
}

// With "authenticated" left out, the player of this mode starts signed out, although an empty
// world starts signed in.
TEST_F(SimSignInTest, ViewControllerSignInWaitsForCompleteSignIn) {
    load(R"({"localPlayer": {"signIn": "viewController"}})");
    EXPECT_FALSE(p().localPlayer()->isAuthenticated());
    install();
    pump();
    EXPECT_EQ(runs, (std::vector<std::string>{"vc out"}));
    ASSERT_TRUE(lastViewController);

    // The game presents it over its main window.
    p().mainWindow()->contentViewController()->presentViewControllerAsModalWindow(lastViewController);
    auto presented = simtest::snapshot()["presented"];
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0]["view"], "signIn");

    // The action signs the player in and takes the sheet down at once, but the handler's second
    // run is only queued: runs still has one entry until the pump.
    act(R"({"action": "completeSignIn"})");
    EXPECT_TRUE(p().localPlayer()->isAuthenticated());
    EXPECT_TRUE(simtest::snapshot()["presented"].empty());
    EXPECT_EQ(runs.size(), 1u);
    pump();
    EXPECT_EQ(runs, (std::vector<std::string>{"vc out", "- in"}));

    // The sign-in has been completed, so nothing waits any more and the same action is refused.
    EXPECT_FALSE(QZSim_Act(R"({"action": "completeSignIn"})"));
    EXPECT_STREQ(QZSim_LastError(),
                 "action: no sign-in is waiting for the player (completeSignIn follows a sign-in view controller)");
}

TEST_F(SimSignInTest, ErrorAndNeverModes) {
    load(R"({"localPlayer": {"signIn": "error",
             "signInError": {"code": 3, "description": "The Game Center server could not be reached."}}})");
    install();
    pump();
    EXPECT_EQ(runs, (std::vector<std::string>{"- error 3 out"}));

    // A "signInError" left out gives code 2. The new world has a new local player without a
    // handler, so install() is needed again and the old runs are cleared first.
    runs.clear();
    load(R"({"localPlayer": {"signIn": "error"}})");
    install();
    pump();
    EXPECT_EQ(runs, (std::vector<std::string>{"- error 2 out"}));

    runs.clear();
    load(R"({"localPlayer": {"signIn": "never"}})");
    install();
    // In "never" mode the handler is not even queued, so there is nothing for the pump to run.
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(pump(), 0);
    EXPECT_TRUE(runs.empty());
}

TEST_F(SimSignInTest, StateChangesRunTheInstalledHandlerAgain) {
    install();
    pump();
    // These four actions queue four runs. When the pump comes, the last failSignIn has left the
    // player signed out, so even the run queued by signIn records "- out". The errors do travel
    // with their own runs: code 3 as given, then the default 2.
    act(R"({"action": "signOut"})");
    EXPECT_FALSE(p().localPlayer()->isAuthenticated());
    act(R"({"action": "signIn"})");
    act(R"({"action": "failSignIn", "error": {"domain": "GKErrorDomain", "code": 3}})");
    act(R"({"action": "failSignIn"})");
    EXPECT_EQ(runs, (std::vector<std::string>{"- in"}));
    pump();
    // Each run reports the state as it is when the run happens: the last change has won by then.
    EXPECT_EQ(runs, (std::vector<std::string>{"- in", "- out", "- out", "- error 3 out", "- error 2 out"}));
}

TEST_F(SimSignInTest, SignedOutOperationsFailWithNotAuthenticated) {
    auto local = p().localPlayer();
    std::vector<platform::LeaderboardPtr> leaderboards;
    // The leaderboard objects must be fetched while the player is still signed in, because the
    // same call fails after signOut. On failure the list is empty and the size check below stops
    // the test before it indexes.
    p().loadLeaderboardsWithIDs(std::nullopt, [&](auto list, auto) {
        if (list) leaderboards.assign(list->begin(), list->end());
    });
    pump();
    ASSERT_EQ(leaderboards.size(), 2u);
    act(R"({"action": "signOut"})");

    std::vector<platform::ErrorPtr> errors;
    // Stores a null error as well, so an operation that wrongly succeeded still counts towards the
    // 15 and is then caught by the null check in the loop.
    auto keep = [&](platform::ErrorPtr e) { errors.push_back(e); };
    p().loadLeaderboardsWithIDs(std::nullopt, [&](auto, auto e) { keep(e); });
    p().loadLeaderboards([&](auto, auto e) { keep(e); });
    p().loadPlayersForIdentifiers({"A:_bob"}, [&](auto, auto e) { keep(e); });
    p().submitScore(1, 0, local, {"high_score"}, keep);
    leaderboards[0]->submitScore(1, 0, local, keep);
    leaderboards[0]->loadEntriesForPlayerScope(0, 2, {1, 10}, [&](auto, auto, auto, auto e) { keep(e); });
    leaderboards[0]->loadEntriesForPlayers({local}, 2, [&](auto, auto, auto e) { keep(e); });
    leaderboards[1]->loadPreviousOccurrence([&](auto, auto e) { keep(e); });
    leaderboards[0]->loadImage([&](auto, auto e) { keep(e); });
    local->loadPhotoForSize(1, [&](auto, auto e) { keep(e); });
    local->fetchItemsForIdentityVerificationSignature([&](auto, auto, auto, auto, auto e) { keep(e); });
    local->generateIdentityVerificationSignature([&](auto, auto, auto, auto, auto e) { keep(e); });
    auto achievement = p().newAchievement("first_win");
    p().reportAchievements({achievement}, keep);
    auto score = p().newScore("high_score", local);
    p().reportScores({score}, keep);
    auto query = p().newLeaderboardQuery();
    query->setIdentifier("high_score");
    query->loadScores([&](auto, auto e) { keep(e); });

    EXPECT_TRUE(errors.empty());
    // One queued completion per call above. None is refused on the spot, so errors is still empty
    // before this pump.
    EXPECT_EQ(pump(), 15);
    ASSERT_EQ(errors.size(), 15u);
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "GKErrorDomain");
        EXPECT_EQ(error->code(), 6);
        EXPECT_EQ(error->localizedDescription(),
                  "The requested operation could not be completed because local player has not been authenticated.");
    }
    // A refused score or achievement report leaves no trace in the snapshot either.
    auto snap = simtest::snapshot();
    EXPECT_TRUE(snap["submissions"].empty());
    EXPECT_TRUE(snap["achievementReports"].empty());
}

}  // namespace
