// The achievements page: the presenter kept in m_wrapper, nothing shown while signed out, the view
// shown after sign-in, and release of the presenter when the user closes the view, on the view
// controller before macOS 26 and through the access point from 26.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/QZLogin.h"
#include "QZMacCoreSim.h"
#include "login_support.h"
#include "support/Timeline.h"

namespace {

using logintest::Snapshot;
using qz::login::m_wrapper;

nlohmann::json AchievementsView() {
    return nlohmann::json::array({{{"view", "gameCenter"}, {"viewState", 1}}});
}

// The views on screen, reduced to what this module decides.
nlohmann::json Presented() {
    const nlohmann::json snapshot = Snapshot();
    nlohmann::json views = nlohmann::json::array();
    for (const auto& view : snapshot["presented"])
        views.push_back({{"view", view["view"]}, {"viewState", view["viewState"]}});
    return views;
}

class AchievementPage : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        static const std::string world = logintest::World();
        return world.c_str();
    }
};

TEST_F(AchievementPage, SignedOutShowsNothingAndTheSamePresenterShowsTheViewAfterSignIn) {
    act(R"({"action": "signOut"})");
    QZShowAchievementPage();
    ASSERT_NE(m_wrapper, nullptr);
    const std::weak_ptr<qz::AchievementHelper> presenter = m_wrapper;
    EXPECT_EQ(Presented(), nlohmann::json::array());

    act(R"({"action": "signIn"})");
    pump();
    QZShowAchievementPage();
    EXPECT_EQ(m_wrapper, presenter.lock());
    EXPECT_EQ(Presented(), AchievementsView());
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementPage, ClosingTheViewReleasesThePresenterAndTheNextCallMakesANewOne) {
    QZShowAchievementPage();
    EXPECT_EQ(Presented(), AchievementsView());
    std::weak_ptr<qz::AchievementHelper> first = m_wrapper;

    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_TRUE(first.expired()) << "nothing else keeps the presenter";
    EXPECT_EQ(Presented(), nlohmann::json::array());

    QZShowAchievementPage();
    ASSERT_NE(m_wrapper, nullptr);
    EXPECT_EQ(Presented(), AchievementsView());
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementPage, FinishingThroughTheModulesOnlyReferenceDismissesAndReleases) {
    QZShowAchievementPage();
    std::weak_ptr<qz::AchievementHelper> presenter = m_wrapper;
    // Called through the module's reference alone, the way a platform holding its delegate weakly
    // may call it: dropping m_wrapper inside must not end the presenter mid-call.
    m_wrapper->gameCenterViewControllerDidFinish(nullptr);
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_TRUE(presenter.expired());
    EXPECT_EQ(Presented(), nlohmann::json::array());
}

TEST_F(AchievementPage, NoViewControllerMeansNothingShown) {
    // The creation each system's road uses: alloc init before 11.0, initWithState: from 11.0.
    const std::pair<const char*, const char*> roads[] = {{"10.15.7", "GKGameCenterViewController.init"},
                                                         {"14.4.0", "GKGameCenterViewController.initWithState"}};
    for (const auto& [version, creation] : roads) {
        SCOPED_TRACE(version);
        m_wrapper.reset();
        loadWorld(logintest::World(version));
        act(std::string(R"({"action": "failNext", "operation": ")") + creation +
            R"(", "error": {"domain": "GKErrorDomain", "code": 1}})");
        QZShowAchievementPage();
        EXPECT_NE(m_wrapper, nullptr) << "no view was shown, so no finish will release it";
        EXPECT_EQ(Presented(), nlohmann::json::array());
        EXPECT_EQ(Snapshot()["failures"], nlohmann::json::array()) << "the failure was taken by this road";
        EXPECT_EQ(timeline(), std::vector<std::string>{});
    }
}

// ---- macOS 26: the page through the access point ----------------------------------------------------

nlohmann::json TriggeredPage(int64_t viewState) {
    return nlohmann::json::array(
        {{{"view", "gameCenter"}, {"viewState", viewState}, {"initializer", nullptr}, {"presentedBy", "accessPoint"}}});
}

class AchievementPageOn26 : public AchievementPage {
  protected:
    const char* initialWorld() const override {
        static const std::string world = logintest::World("26.0.0");
        return world.c_str();
    }
};

TEST_F(AchievementPageOn26, ThePageOpensThroughTheAccessPointAndThePlayersCloseReleasesThePresenter) {
    act(R"({"action": "signOut"})");
    QZShowAchievementPage();
    EXPECT_EQ(Snapshot()["presented"], nlohmann::json::array());
    act(R"({"action": "signIn"})");
    pump();

    QZShowAchievementPage();
    EXPECT_EQ(Snapshot()["presented"], TriggeredPage(1));
    EXPECT_EQ(Snapshot()["accessPoint"]["isPresentingGameCenter"], true);
    std::weak_ptr<qz::AchievementHelper> first = m_wrapper;
    ASSERT_FALSE(first.expired());

    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_TRUE(first.expired()) << "nothing else keeps the presenter";
    EXPECT_EQ(Snapshot()["presented"], nlohmann::json::array());

    // A new page, a new presenter, and its close releases it too.
    QZShowAchievementPage();
    EXPECT_EQ(Snapshot()["presented"], TriggeredPage(1));
    ASSERT_NE(m_wrapper, nullptr);
    EXPECT_NE(m_wrapper, first.lock());
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementPageOn26, ADashboardThePlayerOpenedFromTheAccessPointStillEndsThePresenterWhenClosed) {
    Unity_ShowAccessPoint(0, 0);
    act(R"({"action": "pressAccessPoint"})");
    QZShowAchievementPage();
    ASSERT_NE(m_wrapper, nullptr);
    std::weak_ptr<qz::AchievementHelper> presenter = m_wrapper;
    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_TRUE(presenter.expired());
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

// The two ways to the page do not know of each other, but on 26 there is one dashboard: the page asked
// for while the game's dashboard is up leaves it as it is, and the player's one close ends both.
TEST_F(AchievementPageOn26, WhileTheGamesDashboardIsUpThePageKeepsItAndOneCloseEndsBoth) {
    SetDevelopmentBuild(1);
    Unity_ShowGameCenter();
    QZShowAchievementPage();
    EXPECT_EQ(Snapshot()["presented"], TriggeredPage(-1));
    ASSERT_NE(m_wrapper, nullptr);

    act(R"({"action": "closeGameCenterView"})");
    EXPECT_EQ(timeline(), (std::vector<std::string>{"log GameCenter shown.", "log GameCenter hidden."}));
    EXPECT_EQ(m_wrapper, nullptr);
    EXPECT_EQ(Unity_IsPresentingGameCenter(), 0);
    EXPECT_EQ(Snapshot()["presented"], nlohmann::json::array());
}

}  // namespace
