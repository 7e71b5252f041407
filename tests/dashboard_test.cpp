// The Game Center dashboard and achievements view: presenting, refusing, and closing, on the road each
// macOS version takes (the view controller before 26, the access point's trigger from 26).

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterAccessPoint.h"
#include "QZMacCore/ModuleState.h"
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
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.initWithState"})");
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

// ---- The road to the dashboard by macOS version ------------------------------------------------------

namespace {

// How one system opens the dashboard: by whom it is presented, with which view controller initializer
// (none for the access point's own dashboard), and the creation a failNext can refuse.
struct Road {
    const char* version;
    const char* presentedBy;
    const char* initializer;  // null: no view controller
    const char* creation;     // null: nothing to refuse
};

const Road kRoads[] = {
    {"10.14.6", "dialogController", "init", "GKGameCenterViewController.init"},
    {"10.15.7", "dialogController", "init", "GKGameCenterViewController.init"},
    {"11.0.0", "dialogController", "initWithState", "GKGameCenterViewController.initWithState"},
    {"14.4.0", "dialogController", "initWithState", "GKGameCenterViewController.initWithState"},
    {"25.9.0", "dialogController", "initWithState", "GKGameCenterViewController.initWithState"},
    {"26.0.0", "accessPoint", nullptr, nullptr},
    {"26.2.0", "accessPoint", nullptr, nullptr},
};

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
    std::string name = std::string("macOS_") + info.param.version;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

class DashboardRoad : public Dashboard, public ::testing::WithParamInterface<Road> {
  protected:
    const char* initialWorld() const override {
        m_world = std::string(R"({"system": {"version": ")") + GetParam().version + R"("}})";
        return m_world.c_str();
    }

    // The one Game Center view this road puts on screen for that view state.
    nlohmann::json view(int64_t viewState) const {
        const Road& road = GetParam();
        nlohmann::json out = {{"view", "gameCenter"},
                              {"viewState", viewState},
                              {"initializer", road.initializer ? nlohmann::json(road.initializer) : nlohmann::json()},
                              {"presentedBy", road.presentedBy}};
        return nlohmann::json::array({out});
    }

    static bool viaAccessPoint() { return std::string(GetParam().presentedBy) == "accessPoint"; }

    // Every Game Center view on screen, whole; and whether the access point says it presents one.
    static nlohmann::json onScreen() { return snapshot()["presented"]; }
    static nlohmann::json accessPointPresenting() {
        const nlohmann::json accessPoint = snapshot()["accessPoint"];
        return accessPoint.is_null() ? accessPoint : accessPoint["isPresentingGameCenter"];
    }

  private:
    mutable std::string m_world;
};

TEST_P(DashboardRoad, TheDashboardAndTheAchievementsPageOpenOnThisSystemsRoadAndThePlayerClosesThem) {
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(onScreen(), view(-1));
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
    EXPECT_EQ(accessPointPresenting(), nlohmann::json(viaAccessPoint()));
    // Nothing waits on the platform: the trigger's handler has nothing to do, the view controller none.
    EXPECT_EQ(snapshot()["pending"], nlohmann::json::array());

    std::weak_ptr<qz::GameCenterAccessPoint> presenter = qz::s_gameCenterAccessPoint;
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter hidden."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(onScreen(), nlohmann::json::array());
    EXPECT_EQ(accessPointPresenting(), nlohmann::json(false));
    EXPECT_TRUE(presenter.expired());

    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(onScreen(), view(1));
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 1);
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter hidden."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    // Closed once, closed for good: a second close finds nothing on screen.
    EXPECT_FALSE(QZSim_Act(R"({"action": "closeGameCenterView"})"));
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_P(DashboardRoad, WhileShownEveryFurtherShowIsRefusedAndSignedOutNothingOpens) {
    Unity_ShowAchievements();
    Unity_ShowGameCenter();
    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", logErrorLine(kAlreadyShown),
                                                    logErrorLine(kAlreadyShown)}));
    EXPECT_EQ(onScreen(), view(1));
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter hidden."});

    act(R"({"action": "signOut"})");
    pump();
    timeline();
    Unity_ShowGameCenter();
    EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kNotAuthenticated)});
    EXPECT_EQ(onScreen(), nlohmann::json::array());
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(accessPointPresenting(), nlohmann::json(false));
}

TEST_P(DashboardRoad, OnlyThisSystemsViewControllerCreationCanRefuseTheDashboard) {
    const Road& road = GetParam();
    // Both creations armed: the one this road uses takes its failure, the other's stays queued.
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.init"})");
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.initWithState"})");
    Unity_ShowGameCenter();

    const nlohmann::json state = snapshot();
    std::vector<std::string> left;
    for (const auto& failure : state["failures"]) left.push_back(failure["operation"].get<std::string>());
    std::vector<std::string> expectedLeft;
    for (const char* operation : {"GKGameCenterViewController.init", "GKGameCenterViewController.initWithState"}) {
        if (!road.creation || std::string(operation) != road.creation) expectedLeft.push_back(operation);
    }
    EXPECT_EQ(left, expectedLeft);

    if (road.creation) {
        EXPECT_EQ(timeline(), std::vector<std::string>{logErrorLine(kDidNotAllocate)});
        EXPECT_EQ(onScreen(), nlohmann::json::array());
        EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
        EXPECT_EQ(qz::s_gameCenterAccessPoint, nullptr);
        Unity_ShowGameCenter();
    }
    // On the access point's road no view controller is made at all.
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(onScreen(), view(-1));
}

INSTANTIATE_TEST_SUITE_P(Versions, DashboardRoad, ::testing::ValuesIn(kRoads), RoadName);

// The road is chosen at each show by the system running then.
TEST_F(Dashboard, AnUpdateTo26MovesTheNextShowToTheAccessPoint) {
    loadWorld(R"({"system": {"version": "25.9.0"}})");
    Unity_ShowGameCenter();
    act(R"({"action": "closeGameCenterView"})");
    act(R"({"action": "setSystemVersion", "version": "26.0.0"})");
    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", "log GameCenter hidden.",
                                                    "log GameCenter shown."}));
    EXPECT_EQ(snapshot()["presented"],
              nlohmann::json::parse(R"([{"view": "gameCenter", "viewState": 1, "initializer": null,
                                         "presentedBy": "accessPoint"}])"));
}

// A dashboard a module reset left on screen: the presenter is gone with its observation, so the
// player's close reaches nobody and the next show is accepted.
TEST_F(Dashboard, OnMacOS26AResetPresenterHearsNothingOfTheLaterClose) {
    loadWorld(R"({"system": {"version": "26.0.0"}})");
    Unity_ShowGameCenter();
    std::weak_ptr<qz::GameCenterAccessPoint> presenter = qz::s_gameCenterAccessPoint;
    qz::ResetAccessPointState();
    EXPECT_TRUE(presenter.expired());
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);

    Unity_ShowGameCenter();
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", "log GameCenter hidden."}));
}

// The player opened the dashboard from the access point before the game asked for it: the game's show
// goes through (the plug-in has none up) and leaves the page as it is; the player's one close ends it.
TEST_F(Dashboard, OnMacOS26ADashboardThePlayerOpenedIsTheOneTheGamesShowEnds) {
    loadWorld(R"({"system": {"version": "26.0.0"}, "accessPoint": {"active": true}})");
    act(R"({"action": "pressAccessPoint"})");
    Unity_ShowAchievements();
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter shown."});
    EXPECT_EQ(snapshot()["presented"],
              nlohmann::json::parse(R"([{"view": "gameCenter", "viewState": -1, "initializer": null,
                                         "presentedBy": "accessPoint"}])"));
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{"log GameCenter hidden."});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);

    // Opened by the player alone, it is not the game's: its close says nothing to the game.
    act(R"({"action": "pressAccessPoint"})");
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(Dashboard, OnMacOS26OutsideDevelopmentBuildsOnlyTheRefusalReachesTheListeners) {
    loadWorld(R"({"system": {"version": "26.0.0"}})");
    SetDevelopmentBuild(0);
    auto listener = qztest::Timeline::listener("L");
    qz::QZOutput::RegisterLogListener(listener);

    Unity_ShowGameCenter();
    Unity_ShowAchievements();
    act(R"({"action": "closeGameCenterView"})");
    const std::string error = qz::QZOutput::GetErrorString(
        platform::makeError("com.example.game", -1, {{"Error reason", kAlreadyShown}}));
    EXPECT_EQ(timeline(), std::vector<std::string>{"listener L: " + kAlreadyShown + " [" + error + "]"});
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
}

}  // namespace
