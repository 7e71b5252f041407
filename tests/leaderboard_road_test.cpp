// The whole leaderboard road as a game drives it, on macOS 14 and on 10.15: sign in, load the
// leaderboards, submit for the local player, read the top entries with the local one flagged and
// the total, name an entry's player back to the local-player module and to a submission, load
// chosen players, the previous occurrence and its entries, and an image with its size.

#include "leaderboard_requests_fixture.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;

struct Road {
    const char* name;
    const char* version;
    bool modern;
};

class LeaderboardRoadTest : public LeaderboardRequestTest, public ::testing::WithParamInterface<Road> {
  protected:
    // The game's own view: events only, as a release build sees them.
    void SetUp() override {
        LeaderboardRequestTest::SetUp();
        SetDevelopmentBuild(0);
        setSystemVersion(GetParam().version);
    }
};

INSTANTIATE_TEST_SUITE_P(Systems, LeaderboardRoadTest,
                         ::testing::Values(Road{"macOS14", "14.4.0", true},
                                           Road{"macOS10_15", "10.15.7", false}),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(LeaderboardRoadTest, AGameWalksTheWholeLeaderboardRoad) {
    const bool modern = GetParam().modern;

    // Sign in and load every leaderboard.
    Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, "|");
    Unity_RegisterAuthenticateHandler();
    pump();
    EXPECT_EQ(timeline(), Strings{"lp AuthenticateHandler(true)"});
    initialiseLeaderboards();
    Unity_LoadLeaderboards(1, nullptr);
    pump();
    const std::string highScore = modern ? "high_score|High Score|0||(null)|(null)|0"
                                         : "high_score|High Score|(null)||(null)|(null)|(null)";
    const std::string weekly =
        modern ? "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800"
               : "weekly_best|Weekly Best|(null)||(null)|(null)|(null)";
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "1"), lb("LoadLeaderboardsStarted", ""),
                                   lb("SetHashCode", "1"), lb("LoadLeaderboard", highScore),
                                   lb("LoadLeaderboard", weekly), lb("LoadLeaderboardsCompleted", "true")}));

    // The local player's score, under the identifier the local-player module gives.
    const std::string ann = own(Unity_GamePlayerID());
    ASSERT_EQ(ann, "A:_ann");
    Unity_SubmitScoreToLeaderboard(2, 250, 9, ann.c_str(), highScore.c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "2"), lb("SetHashCode", "2"),
                                   lb("SubmitScoreToLeaderboardCompleted", "true")}));

    // The top of the global board: Ann's new best is second, flagged, and also sent as her own.
    Unity_LoadEntriesForPlayerScope(3, 0, 2, 1, 10, highScore.c_str());
    pump();
    const std::string bobEntry = "7|2024-03-01T10:00:00Z|300 pts|1|300|false";
    const std::string annEntry = "9|2024-03-06T12:00:00Z|250|2|250|true";
    const std::string catEntry = "0|2024-03-03T10:00:00Z|200 pts|3|200|false";
    const std::string danEntry = "0|2024-03-04T10:00:00Z|-5 pts|4|-5|false";
    EXPECT_EQ(
        timeline(),
        (Strings{lb("SetHashCode", "3"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "3"),
                 lb("LoadLocalEntryForPlayerScope", annEntry), lb("LoadEntryForPlayerScope", bobEntry),
                 lb("LoadEntryForPlayerScope", annEntry), lb("LoadEntryForPlayerScope", catEntry),
                 lb("LoadEntryForPlayerScope", danEntry), lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);

    // An entry's join names its player to the local-player module and to a submission.
    EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(catEntry.c_str())), "A:_cat|Cat");
    Unity_SubmitScoreToLeaderboard(4, 500, 1, catEntry.c_str(), highScore.c_str());
    pump();
    EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "4"), lb("SetHashCode", "4"),
                                   lb("SubmitScoreToLeaderboardCompleted", "true")}));
    const nlohmann::json submissions = snapshot()["submissions"];
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[1]["player"], "A:_cat");
    EXPECT_EQ(submissions[1]["score"], 500);

    // Chosen players: Cat by her entry's join, Bob by his, Ann by her game player ID.
    const std::string chosen = catEntry + "|" + bobEntry + "|" + ann;
    Unity_LoadEntriesForPlayers(5, chosen.c_str(), 2, highScore.c_str());
    pump();
    const std::string catNow = "1|2024-03-06T12:00:00Z|500|1|500|false";
    const std::string bobNow = "7|2024-03-01T10:00:00Z|300 pts|2|300|false";
    const std::string annNow = "9|2024-03-06T12:00:00Z|250|3|250|true";
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "5"), lb("LoadEntriesForPlayersStarted", ""), lb("SetHashCode", "5"),
                       lb("LoadLocalEntryForPlayers", annNow), lb("LoadEntryForPlayers", catNow),
                       lb("LoadEntryForPlayers", bobNow), lb("LoadEntryForPlayers", annNow),
                       lb("LoadEntriesForPlayersCompleted", "true")}));
    EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 4);

    // A new page replaces the old one's players: Cat's old join names nobody any more.
    Unity_LoadEntriesForPlayerScope(6, 0, 2, 1, 10, highScore.c_str());
    pump();
    timeline();
    Unity_SubmitScoreToLeaderboard(7, 1, 0, catEntry.c_str(), highScore.c_str());
    EXPECT_EQ(timeline(),
              (Strings{lb("SetHashCode", "7"), lb("SubmitScoreToLeaderboardCompleted", "false")}));

    // The previous occurrence and its entries.
    const std::string previousWeekly =
        "weekly_best|Weekly Best|1||2024-02-26T09:00:00Z|2024-03-04T09:00:00Z|604800";
    Unity_LoadPreviousOccurrence(8, weekly.c_str());
    pump();
    if (modern) {
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "8"), lb("SetHashCode", "8"),
                                       lb("LoadPreviousOccurrence", previousWeekly),
                                       lb("LoadPreviousOccurrenceCompleted", "true")}));
        Unity_LoadEntriesForPlayerScope(9, 0, 2, 1, 10, previousWeekly.c_str());
        pump();
        const std::string bobPrevious = "2|2024-02-27T10:00:00Z|90|1|90|false";
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "9"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                       lb("SetHashCode", "9"), lb("LoadEntryForPlayerScope", bobPrevious),
                                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
        EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(bobPrevious.c_str())), "A:_bob|Bob");
        // The current leaderboard's players are kept apart from the previous occurrence's.
        EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(bobNow.c_str())), "A:_bob|Bob");
        EXPECT_EQ(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(), 1);
    } else {
        EXPECT_EQ(timeline(),
                  (Strings{lb("SetHashCode", "8"), lb("LoadPreviousOccurrenceCompleted", "false")}));
    }

    // An image and its size.
    Unity_LoadImage(10, highScore.c_str());
    pump();
    const Strings events = timeline();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], lb("SetHashCode", "10"));
    EXPECT_EQ(events[1], lb("SetHashCode", "10"));
    EXPECT_EQ(events[2].rfind("lb LoadImage(iVBORw0KGgo", 0), 0u) << events[2];  // base64 of a PNG signature
    EXPECT_EQ(events[3], lb("LoadImageCompleted", "true"));
    EXPECT_EQ(Unity_GetLastImageLoadedPixelWidth(), 4);
    EXPECT_EQ(Unity_GetLastImageLoadedPixelHeight(), 2);

    // Leaving: the leaderboard module hands its players back, the local player stays.
    Unity_DeinitialiseGameCenterLeaderboards();
    EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(bobNow.c_str())), "<NULL>");
    EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(ann.c_str())), "A:_ann|Ann");
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

}  // namespace
}  // namespace qztest::requests
