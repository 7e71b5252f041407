// The achievements page: the presenter kept in m_wrapper, nothing shown while signed out, the view
// shown after sign-in, and release of the presenter when the user closes the view.

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
    act(R"({"action": "failNext", "operation": "GKGameCenterViewController.init",
            "error": {"domain": "GKErrorDomain", "code": 1}})");
    QZShowAchievementPage();
    EXPECT_NE(m_wrapper, nullptr) << "no view was shown, so no finish will release it";
    EXPECT_EQ(Presented(), nlohmann::json::array());
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

}  // namespace
