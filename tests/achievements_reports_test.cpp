// Achievement reports: the completion banner from 100 percent, silence when signed out or refused,
// and the platform-log line of a failed report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "login_support.h"
#include "platform/Error.h"
#include "platform/sim/World.h"
#include "support/Timeline.h"

namespace {

using logintest::Snapshot;

// The tests report through the exported call, let pump() deliver the completions, and compare the
// simulator's achievementReports with the expected progress and banner. Reading timeline() also
// empties it, so each check covers just the lines since the previous one. Refusals come in two
// kinds: no achievement object, which queues nothing, and a failed request, which is logged on
// completion.
class AchievementReports : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        // Static, so the pointer handed back stays valid after the return.
        static const std::string world = logintest::World();
        return world.c_str();
    }
};

TEST_F(AchievementReports, TheBannerShowsFromOneHundredPercent) {
    struct Case {
        float percent;
        bool banner;
    };
    // The banner cases sit on both sides of the threshold: 99.9 is off, 100 and 150 are on. NaN
    // compares false with everything and must stay off.
    const Case cases[] = {{99.9f, false},
                          {100.0f, true},
                          {150.0f, true},
                          {0.0f, false},
                          {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases) QZReportAchievement("first_win", c.percent);
    // Even the NaN report reaches the platform and completes, so five cases give five completions.
    EXPECT_EQ(pump(), static_cast<int>(std::size(cases)));

    const nlohmann::json reports = Snapshot()["achievementReports"];
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].percent);
        EXPECT_EQ(reports[i]["identifier"], "first_win");
        // Widened from the game's float, not rounded to its decimal text; Game Center keeps progress
        // within 0 to 100.
        const double widened = static_cast<double>(cases[i].percent);
        // 150 is recorded as 100, NaN as 0, and 99.9f as about 99.9000015. NaN needs its own
        // branch because std::min would return it unchanged, and NaN never equals itself.
        EXPECT_EQ(reports[i]["percentComplete"].get<double>(),
                  std::isnan(widened) ? 0.0 : std::min(widened, 100.0));
        EXPECT_EQ(reports[i]["showsCompletionBanner"], cases[i].banner);
    }
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementReports, SignedOutOrARefusedAchievementObjectDoesNothingSilently) {
    act(R"({"action": "failNext", "operation": "GKAchievement.initWithIdentifier",
            "error": {"domain": "GKErrorDomain", "code": 17}})");
    QZReportAchievement("first_win", 100.0f);
    // Without an achievement object there is nothing to send, so no completion waits even before
    // the sign-out.
    EXPECT_EQ(QZSim_PendingCount(), 0);
    act(R"({"action": "signOut"})");
    QZReportAchievement("first_win", 100.0f);
    EXPECT_EQ(QZSim_PendingCount(), 0) << "no report is made while signed out";

    EXPECT_EQ(Snapshot()["achievementReports"], nlohmann::json::array());
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementReports, PlatformFailuresAreLoggedWithTheErrorsTextForm) {
    const std::string prefix = "log GameCenter: Error in reporting achievements: ";
    const std::string unreachable =
        platform::makeError("GKErrorDomain", 3,
                            {{platform::kLocalizedDescriptionKey, "The server is unreachable."}})
            ->description();
    // Taken from the simulator, so the expected text follows the error it raises for an identifier
    // it does not know.
    const std::string invalid = platform::sim::invalidParameterError()->description();

    // Fails one request only; the two later reports fail because of their identifiers.
    act(R"({"action": "failNext", "operation": "reportAchievements",
            "error": {"domain": "GKErrorDomain", "code": 3, "description": "The server is unreachable."}})");
    QZReportAchievement("first_win", 50.0f);
    EXPECT_EQ(timeline(), std::vector<std::string>{}) << "nothing before the completion";
    pump();
    EXPECT_EQ(timeline(), std::vector<std::string>{prefix + unreachable + "\n"});

    // An identifier the game does not have, and a null one (the empty identifier).
    QZReportAchievement("no_such_achievement", 10.0f);
    // Null ends in the same error as the unknown name, which is why two equal lines are expected.
    QZReportAchievement(nullptr, 10.0f);
    pump();
    EXPECT_EQ(timeline(), (std::vector<std::string>{prefix + invalid + "\n", prefix + invalid + "\n"}));
    // None of the three failed reports, the 50 percent one included, leaves a record.
    EXPECT_EQ(Snapshot()["achievementReports"], nlohmann::json::array());
}

}  // namespace
