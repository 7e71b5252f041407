// Leaderboards missing a title, a group identifier or their dates: the join a load reports for each
// names it again for an image, a submission and an entry load, on both interface generations.

#include "leaderboard_requests_fixture.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;

// One leaderboard per absent (or empty) field; none has an image, so an image load that finds its
// leaderboard ends true without an image event.
constexpr const char* kAbsentFieldsWorld = R"({
  "now": "2024-03-06T12:00:00Z",
  "localPlayer": { "authenticated": true, "signIn": "silent", "gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann",
                   "playerID": "G:ann", "alias": "ann", "displayName": "Ann" },
  "players": [],
  "leaderboards": [
    { "id": "untitled", "type": 0 },
    { "id": "null_title", "title": null, "type": 0, "groupIdentifier": "grp.main" },
    { "id": "empty_title", "title": "", "type": 0 },
    { "id": "null_group", "title": "Null Group", "type": 0, "groupIdentifier": null },
    { "id": "empty_group", "title": "Empty Group", "type": 0, "groupIdentifier": "" },
    { "id": "undated", "title": "Undated", "type": 1, "startDate": null, "nextStartDate": null },
    { "id": "open_ended", "title": "Open Ended", "type": 1, "startDate": "2024-03-04T09:00:00.250Z",
      "nextStartDate": null },
    { "id": "bare", "type": 1, "groupIdentifier": "", "startDate": null, "nextStartDate": null, "duration": 0 }
  ]
})";

// One system to run the test on. The name becomes the test's suffix, the version is what the fake
// system reports, and modern picks which of the two expected joins applies.
struct Generation {
    const char* name;
    const char* version;
    bool modern;
};

class LeaderboardAbsentFieldsTest : public LeaderboardRequestTest,
                                    public ::testing::WithParamInterface<Generation> {
  protected:
    const char* initialWorld() const override { return kAbsentFieldsWorld; }

    // The game's view: events only.
    void SetUp() override {
        LeaderboardRequestTest::SetUp();
        SetDevelopmentBuild(0);
        // The version has to be in place before the test calls start(), since the joins reported
        // by that load differ between the two systems.
        setSystemVersion(GetParam().version);
    }
};

INSTANTIATE_TEST_SUITE_P(Systems, LeaderboardAbsentFieldsTest,
                         ::testing::Values(Generation{"macOS14", "14.4.0", true},
                                           Generation{"macOS10_15", "10.15.7", false}),
                         [](const ::testing::TestParamInfo<Generation>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, hence macOS10_15 without a point.
                             return std::string(info.param.name);
                         });

// Loads the world once, then passes each reported join back to three requests, as a game would. A
// join that lost or altered a field on the way would end a request with something other than true.
TEST_P(LeaderboardAbsentFieldsTest, EveryLoadedLeaderboardIsUsableThroughItsJoin) {
    struct Case {
        const char* id;
        const char* modernJoin;
        const char* olderJoin;
    };
    // The rows follow the order of the world's leaderboards, because the joins are compared as one
    // list. An absent title is written as (null) but an absent group as nothing, so null_group and
    // empty_group end alike. The undated board gives no duration and its recurring type 1 yields
    // 604800, while bare states 0 and keeps it. The older joins carry (null) for type, dates and
    // duration, even where the world has them.
    const Case cases[] = {
        {"untitled", "untitled|(null)|0||(null)|(null)|0", "untitled|(null)|(null)||(null)|(null)|(null)"},
        {"null_title", "null_title|(null)|0|grp.main|(null)|(null)|0",
         "null_title|(null)|(null)|grp.main|(null)|(null)|(null)"},
        {"empty_title", "empty_title||0||(null)|(null)|0", "empty_title||(null)||(null)|(null)|(null)"},
        {"null_group", "null_group|Null Group|0||(null)|(null)|0",
         "null_group|Null Group|(null)||(null)|(null)|(null)"},
        {"empty_group", "empty_group|Empty Group|0||(null)|(null)|0",
         "empty_group|Empty Group|(null)||(null)|(null)|(null)"},
        {"undated", "undated|Undated|1||(null)|(null)|604800",
         "undated|Undated|(null)||(null)|(null)|(null)"},
        {"open_ended", "open_ended|Open Ended|1||2024-03-04T09:00:00Z|(null)|604800",
         "open_ended|Open Ended|(null)||(null)|(null)|(null)"},
        {"bare", "bare|(null)|1||(null)|(null)|0", "bare|(null)|(null)||(null)|(null)|(null)"},
    };
    const bool modern = GetParam().modern;
    start();
    Strings expectedJoins;
    for (const Case& c : cases) expectedJoins.push_back(modern ? c.modernJoin : c.olderJoin);
    EXPECT_EQ(m_joins, expectedJoins);

    // Raised before each use, so the first board takes 11, 12 and 13 and the next starts at 14.
    // With a number of its own for each request, an event that carries another request's number
    // fails the comparison.
    int32_t hashCode = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string board = modern ? c.modernJoin : c.olderJoin;
        const std::string image = std::to_string(++hashCode);
        Unity_LoadImage(hashCode, board.c_str());
        pump();
        // The list must match in full, so a stray image event or an error event would fail here as
        // well as a false completion.
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", image), lb("SetHashCode", image),
                                       lb("LoadImageCompleted", "true")}));

        const std::string submit = std::to_string(++hashCode);
        Unity_SubmitScoreToLeaderboard(hashCode, 42, 0, "A:_ann", board.c_str());
        pump();
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", submit), lb("SetHashCode", submit),
                                       lb("SubmitScoreToLeaderboardCompleted", "true")}));
        // The completion only says true. The stored submission shows which leaderboard the join
        // was resolved to, so a match with a wrong board is caught here.
        EXPECT_EQ(snapshot()["submissions"].back()["leaderboard"], c.id);

        const std::string entries = std::to_string(++hashCode);
        Unity_LoadEntriesForPlayerScope(hashCode, 0, 2, 1, 10, board.c_str());
        pump();
        // The entry holds the score 42 submitted just above and the world's fixed time, so this
        // part depends on the submission having gone to the same leaderboard.
        const std::string ann = "0|2024-03-06T12:00:00Z|42|1|42|true";
        // Unlike the two requests above, this one reports a start between its two hash codes. The
        // player's own entry comes twice, first as the local entry and then as the one entry in
        // the requested range.
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", entries), lb("LoadEntriesForPlayerScopeStarted", ""),
                                       lb("SetHashCode", entries), lb("LoadLocalEntryForPlayerScope", ann),
                                       lb("LoadEntryForPlayerScope", ann),
                                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
    }
}

}  // namespace
}  // namespace qztest::requests
