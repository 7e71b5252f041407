// The Game Center dashboard and achievements view: presenting, refusing, and closing.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterAccessPoint.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace {

using qztest::logErrorLine;

// Parsing copies everything into the JSON value, so the text can be released before returning;
// std::free is the counterpart because the library hands out malloc'd text.
nlohmann::json snapshot() {
    char* text = QZSim_Snapshot();
    nlohmann::json state = nlohmann::json::parse(text);
    std::free(text);
    return state;
}

// The Game Center views on screen, as "view:viewState".
std::vector<std::string> presented() {
    // The const object's operator[] does not insert missing keys, so the snapshot must hold
    // "presented", even if its list is empty.
    const nlohmann::json state = snapshot();
    std::vector<std::string> views;
    for (const auto& view : state["presented"]) {
        std::string text = view["view"].get<std::string>();
        // A view with a missing or null viewState is listed by its bare name; a gameCenter view
        // with state -1 becomes "gameCenter:-1". The contains check comes first because a const
        // lookup needs the key to exist.
        if (view.contains("viewState") && !view["viewState"].is_null()) {
            text += ":" + std::to_string(view["viewState"].get<int64_t>());
        }
        views.push_back(text);
    }
    return views;
}

// The tests compare whole lines, so these texts must match the plug-in's wording exactly,
// punctuation included.
const std::string kNotAuthenticated = "Player is not authenticated, so GameCenter can't be shown.";
const std::string kAlreadyShown = "GameCenter is already shown.";
const std::string kDidNotAllocate = "GameCenterController did not allocate and initialise.";

class Dashboard : public qztest::PluginTest {
  protected:
    // Development output is switched on so that the "log" lines for shown, hidden and refused
    // reach the timeline the tests compare.
    void SetUp() override {
        PluginTest::SetUp();
        SetDevelopmentBuild(1);
    }

    // Pumping after the close runs the work it left queued before a test looks at the outcome.
    void closeView() {
        act(R"({"action": "closeGameCenterView"})");
        pump();
    }
};

TEST_F(Dashboard, ShowPresentsTheDashboardOverTheMainWindow) {
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
    EXPECT_NE(qz::s_gameCenterAccessPoint, nullptr);
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:-1"});
}

TEST_F(Dashboard, ShowAchievementsPresentsTheAchievementsPage) {
    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:1"});
}

TEST_F(Dashboard, SignedOutShowIsRefusedAndChangesNothing) {
    act(R"({"action": "signOut"})");
    // Reading the timeline also empties it, so this drops whatever signing out recorded and the
    // next comparison sees the refusal alone.
    timeline();
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kNotAuthenticated)});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(qz::s_gameCenterAccessPoint, nullptr);
    EXPECT_EQ(presented(), std::vector<std::string>{});

    // Once signed in the same call goes through.
    act(R"({"action": "signIn"})");
    pump();
    timeline();
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
}

TEST_F(Dashboard, ASecondShowWhileShownIsRefusedWhateverItAsksFor) {
    Unity_ShowGameCenter();
    Unity_ShowAchievements();
    Unity_ShowGameCenter();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments; one-entry lists do without them.
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", logErrorLine(kAlreadyShown),
                                                    logErrorLine(kAlreadyShown)}));
    // The view keeps the dashboard state it was shown with.
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:-1"});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
}

TEST_F(Dashboard, ClosingTheViewEndsThePresentationAndLetsTheNextShowThrough) {
    Unity_ShowGameCenter();
    // A weak pointer watches the presenter without owning it; a shared copy would itself keep it
    // alive and expired() would stay false. It is taken before the close, which resets the static
    // pointer.
    std::weak_ptr<qz::GameCenterAccessPoint> presenter = qz::s_gameCenterAccessPoint;
    closeView();
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", "log GameCenter hidden."}));
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(qz::s_gameCenterAccessPoint, nullptr);
    // The presenter is gone with its presentation: nothing keeps it alive afterwards.
    EXPECT_TRUE(presenter.expired());
    EXPECT_EQ(presented(), std::vector<std::string>{});

    // Asking for the other page shows that no state carries over: the new view has state 1, not
    // the dashboard's -1.
    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:1"});
    EXPECT_NE(qz::s_gameCenterAccessPoint, nullptr);
    EXPECT_NE(qz::s_gameCenterAccessPoint, presenter.lock());
}

TEST_F(Dashboard, RefusedViewControllerCreationLeavesItNotShown) {
    // The failure is armed before the show and used up by the next creation of the view
    // controller, so the second show below succeeds without any clearing.
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.init"})");
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kDidNotAllocate)});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(qz::s_gameCenterAccessPoint, nullptr);
    EXPECT_EQ(presented(), std::vector<std::string>{});

    // The refusal was for that one creation only.
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:-1"});
}

TEST_F(Dashboard, WithoutAMainWindowTheDashboardIsStillShown) {
    // The window is removed before the show, and the close is checked too, since both must work
    // without it.
    loadWorld(R"({"system": {"mainWindow": null}})");
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
    EXPECT_EQ(presented(), std::vector<std::string>{"gameCenter:-1"});
    closeView();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter hidden."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
}

TEST_F(Dashboard, OutsideDevelopmentBuildsOnlyTheRefusalsReachTheListeners) {
    // This overrides the fixture's setting, so the shown and hidden lines are absent from the
    // expected timeline.
    SetDevelopmentBuild(0);
    auto listener = qztest::Timeline::listener("L");
    qz::QZOutput::RegisterLogListener(listener);

    // The first show succeeds, the second is refused and the close ends the first, yet the
    // listener hears only of the refusal.
    Unity_ShowGameCenter();
    Unity_ShowGameCenter();
    closeView();
    // The expected error text comes from the plug-in's own formatter, so the test pins the domain,
    // the code -1 and the reason rather than their layout.
    const std::string error = qz::QZOutput::GetErrorString(
        platform::makeError("com.example.game", -1, {{"Error reason", kAlreadyShown}}));
    EXPECT_EQ(timeline(), std::vector<std::string>{"listener L: " + kAlreadyShown + " [" + error + "]"});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
}

}  // namespace
