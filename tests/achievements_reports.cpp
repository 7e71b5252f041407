// Achievement reports: the completion banner from 100 percent, silence when signed out or refused,
// and the platform-log line of a failed report.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "login_support.h"
#include "platform/Error.h"
#include "support/Timeline.h"

namespace {

using logintest::Snapshot;

// Each test calls the exported QZReportAchievement in a simulated world, runs the queued
// completions with pump(), then reads what was recorded from Snapshot() and what was logged from
// timeline(). Checks made before pump() therefore see only what the call did at once.
class AchievementReports : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        // Static, because the returned c_str() pointer must outlive this call.
        static const std::string world = logintest::World();
        return world.c_str();
    }
};

TEST_F(AchievementReports, TheBannerShowsFromOneHundredPercent) {
    struct Case {
        float percent;
        bool banner;
    };
    const Case cases[] = {{99.9f, false}, {100.0f, true}, {150.0f, true}, {0.0f, false}};
    for (const Case& c : cases) QZReportAchievement("first_win", c.percent);
    // One queued completion per report, whatever its percentage.
    EXPECT_EQ(pump(), 4);

    const nlohmann::json reports = Snapshot()["achievementReports"];
    // Asserted rather than expected, since the loop indexes reports by case.
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].percent);
        EXPECT_EQ(reports[i]["identifier"], "first_win");
        // Widened from the game's float, not rounded to its decimal text.
        EXPECT_EQ(reports[i]["percentComplete"].get<double>(), static_cast<double>(cases[i].percent));
        EXPECT_EQ(reports[i]["showsCompletionBanner"], cases[i].banner);
    }
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

// Comparisons with NaN are false, so a test of "at least 100" leaves the banner off, while "not
// below 100" would turn it on.
TEST_F(AchievementReports, NotANumberLeavesTheBannerOff) {
    QZReportAchievement("all_levels", std::numeric_limits<float>::quiet_NaN());
    pump();
    const nlohmann::json reports = Snapshot()["achievementReports"];
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["showsCompletionBanner"], false);
}

TEST_F(AchievementReports, SignedOutOrRefusedIdentifiersDoNothingSilently) {
    // The injected failure is meant for the next achievement object only, so it hits "first_win"
    // and not the null identifier after it.
    act(R"({"action": "failNext", "operation": "GKAchievement.initWithIdentifier",
            "error": {"domain": "GKErrorDomain", "code": 17}})");
    QZReportAchievement("first_win", 100.0f);
    QZReportAchievement(nullptr,
                        100.0f);  // the empty identifier: no crash, whatever the platform makes of it
    // Drains whatever the null identifier queued, so the pending count below belongs to the
    // signed-out call alone.
    pump();
    act(R"({"action": "signOut"})");
    QZReportAchievement("first_win", 100.0f);
    EXPECT_EQ(QZSim_PendingCount(), 0) << "no report is made while signed out";

    const nlohmann::json reports = Snapshot()["achievementReports"];
    // Passes on an empty list too: the null identifier may or may not leave a report.
    for (const auto& report : reports) EXPECT_NE(report["identifier"], "first_win");
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(AchievementReports, APlatformFailureIsLoggedWithTheErrorsTextForm) {
    act(R"({"action": "failNext", "operation": "reportAchievements",
            "error": {"domain": "GKErrorDomain", "code": 3, "description": "The server is unreachable."}})");
    QZReportAchievement("first_win", 50.0f);
    EXPECT_EQ(timeline(), std::vector<std::string>{}) << "nothing before the completion";
    pump();
    // Built with the platform's own error type, so the test does not fix the format of the
    // description, only that the log carries it followed by a newline.
    const std::string error =
        platform::makeError("GKErrorDomain", 3,
                            {{platform::kLocalizedDescriptionKey, "The server is unreachable."}})
            ->description();
    EXPECT_EQ(timeline(),
              std::vector<std::string>{"log GameCenter: Error in reporting achievements: " + error + "\n"});
}

}  // namespace
