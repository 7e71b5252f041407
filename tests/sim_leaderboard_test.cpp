// The simulated Game Center's leaderboards: ranking, scopes, ranges, totals, submissions and
// occurrences, through both interface generations.

#include <optional>
#include <string>
#include <vector>

#include "sim_support.h"

namespace {

using platform::LeaderboardEntryPtr;
using platform::LeaderboardPtr;
using simtest::SimTest;

// Holds what one entry load's callback delivered. The defaults cannot pass for a real answer: a
// total of -1 and answered == false mean that no callback has run.
struct EntryLoad {
    bool answered = false;
    LeaderboardEntryPtr local;
    // No value means no list was delivered, as in the failed loads below; an empty vector is a
    // successful load whose range held no entries.
    std::optional<std::vector<LeaderboardEntryPtr>> entries;
    int64_t total = -1;
    platform::ErrorPtr error;
};

// "alias:score:rank" for each entry, in order.
std::string describe(const std::optional<std::vector<LeaderboardEntryPtr>>& entries) {
    // Keeps a missing list apart from an empty one, which comes out as "".
    if (!entries) return "<none>";
    std::string out;
    for (const auto& e : *entries) {
        if (!out.empty()) out += " ";
        out += e->player()->alias().value_or("?") + ":" + std::to_string(e->score()) + ":" +
               std::to_string(e->rank());
    }
    return out;
}

class SimLeaderboardTest : public SimTest {
  protected:
    // Turns the callback lookup into a plain call by pumping before it returns. The result is null
    // when the list is missing or empty.
    LeaderboardPtr leaderboard(const std::string& id) {
        LeaderboardPtr found;
        p().loadLeaderboardsWithIDs(std::vector<std::string>{id}, [&](auto list, auto error) {
            EXPECT_FALSE(error);
            if (list && !list->empty()) found = list->front();
        });
        // The callback writes to found by reference, so it has to run while this frame is still
        // alive.
        pump();
        return found;
    }

    // Starts a load, checks that the answer is deferred, then pumps so that callers get a finished
    // result.
    EntryLoad loadScope(const LeaderboardPtr& lb, int64_t playerScope, int64_t timeScope,
                        platform::Range range) {
        EntryLoad load;
        lb->loadEntriesForPlayerScope(playerScope, timeScope, range,
                                      [&](auto local, auto entries, int64_t total, auto error) {
                                          load = {true, local, entries, total, error};
                                      });
        // Must come before pump(), since afterwards an immediate answer and a deferred one would
        // look the same.
        EXPECT_FALSE(load.answered) << "answered inside the call";
        pump();
        return load;
    }
};

TEST_F(SimLeaderboardTest, EntriesAreEachPlayersBestRankedWithTiesSharingARank) {
    // The scopes use GameKit's numbering: playerScope 0 is global and 1 is friends only; timeScope
    // 0 is today, 1 is the week and 2 is all time.
    struct Case {
        int64_t playerScope, timeScope;
        std::string entries;
        int64_t total;
    } cases[] = {
        {0, 2, "eve:2100:1 bob:1500:2 cat:1200:3 ann:1200:3 dan:900:5", 5},
        {1, 2, "bob:1500:1 cat:1200:2 ann:1200:2", 3},
        {0, 0, "bob:1500:1 ann:1200:2", 2},
        {0, 1, "bob:1500:1 cat:1200:2 ann:1200:2", 3},
        {1, 0, "bob:1500:1 ann:1200:2", 2},
    };
    auto lb = leaderboard("high_score");
    ASSERT_TRUE(lb);
    for (const auto& c : cases) {
        SCOPED_TRACE("playerScope " + std::to_string(c.playerScope) + " timeScope " +
                     std::to_string(c.timeScope));
        auto load = loadScope(lb, c.playerScope, c.timeScope, {1, 10});
        // Stops here if no answer came, because the checks below would only see defaults.
        ASSERT_TRUE(load.answered);
        EXPECT_FALSE(load.error);
        EXPECT_EQ(describe(load.entries), c.entries);
        EXPECT_EQ(load.total, c.total);
        ASSERT_TRUE(load.local);
        EXPECT_EQ(load.local->player()->alias(), "ann");
    }
}

TEST_F(SimLeaderboardTest, RangeSelectsRanksFromOneAndTotalIgnoresIt) {
    auto lb = leaderboard("high_score");
    // The range is a first position and a length, so {2, 2} covers positions 2 and 3. Ann shares
    // rank 3 with cat but sits in position 4, so she is cut off.
    auto load = loadScope(lb, 0, 2, {2, 2});
    EXPECT_EQ(describe(load.entries), "bob:1500:2 cat:1200:3");
    EXPECT_EQ(load.total, 5);
    // The local player's entry comes separately when it falls outside the range.
    ASSERT_TRUE(load.local);
    EXPECT_EQ(load.local->rank(), 3);
    EXPECT_EQ(load.local->player(), p().localPlayer());

    // Starting past the fifth and last entry is not an error: the list is present but empty, and
    // the total is still 5.
    auto beyond = loadScope(lb, 0, 2, {6, 10});
    EXPECT_EQ(describe(beyond.entries), "");
    EXPECT_EQ(beyond.total, 5);
}

TEST_F(SimLeaderboardTest, BadRangesAndScopesFailWithInvalidParameter) {
    auto lb = leaderboard("high_score");
    struct Case {
        int64_t playerScope, timeScope;
        // In order: start below 1, length 0, length over 100, playerScope above 1, timeScope above
        // 2, and a negative playerScope.
        platform::Range range;
    } cases[] = {{0, 2, {0, 10}}, {0, 2, {1, 0}},  {0, 2, {1, 101}},
                 {2, 2, {1, 10}}, {0, 3, {1, 10}}, {-1, 2, {1, 10}}};
    for (const auto& c : cases) {
        auto load = loadScope(lb, c.playerScope, c.timeScope, c.range);
        ASSERT_TRUE(load.error);
        EXPECT_EQ(load.error->domain(), "GKErrorDomain");
        EXPECT_EQ(load.error->code(), 17);
        EXPECT_EQ(
            load.error->localizedDescription(),
            "The requested operation could not be completed because one or more parameters are invalid.");
        EXPECT_FALSE(load.entries);
    }
    // A length of 100 is the largest accepted, one below the failing 101.
    EXPECT_FALSE(loadScope(lb, 0, 2, {1, 100}).error);
}

TEST_F(SimLeaderboardTest, SubmissionsKeepTheBestScoreWithTheWorldClock) {
    auto lb = leaderboard("high_score");
    std::vector<std::string> answers;
    lb->submitScore(1000, 5, p().localPlayer(),
                    [&](auto error) { answers.push_back(error ? "error" : "ok"); });
    lb->submitScore(3000, 9, p().localPlayer(),
                    [&](auto error) { answers.push_back(error ? "error" : "ok"); });
    // This goes through the older interface, which takes a list of leaderboard ids. It arrives
    // last but is lower than 3000, so it must not replace the best score.
    p().submitScore(2000, 1, p().localPlayer(), {"high_score"},
                    [&](auto error) { answers.push_back(error ? "error" : "ok"); });
    EXPECT_TRUE(answers.empty());
    // One delivery for each of the three submissions; none was answered before the pump.
    EXPECT_EQ(pump(), 3);
    EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok", "ok"}));

    auto load = loadScope(lb, 0, 2, {1, 2});
    EXPECT_EQ(describe(load.entries), "ann:3000:1 eve:2100:2");
    // The context belongs to the winning submission of 3000, not to the latest one, whose context
    // is 1.
    EXPECT_EQ(load.local->context(), 9u);
    EXPECT_EQ(load.local->date(), platform::parseRFC3339("2024-03-06T12:00:00Z"));

    auto snap = simtest::snapshot();
    // Each submission is recorded, including the two that did not become the best score.
    ASSERT_EQ(snap["submissions"].size(), 3u);
    EXPECT_EQ(snap["submissions"][1], (nlohmann::json{{"leaderboard", "high_score"},
                                                      {"player", "A:_ann"},
                                                      {"score", 3000},
                                                      {"context", 9},
                                                      {"date", "2024-03-06T12:00:00Z"}}));
    EXPECT_EQ(snap["leaderboards"][0]["entries"][0]["score"], 3000);
    EXPECT_EQ(snap["leaderboards"][0]["entries"][0]["rank"], 1);
}

TEST_F(SimLeaderboardTest, AFormattedScoreIsTheWorldsTextTheDecimalScoreOrAbsent) {
    // Covers three forms of formattedScore: an explicit null stays absent, a text is used as
    // given, and a missing key falls back to the decimal score, here "-10".
    load(
        R"({"players": [{"gamePlayerID": "A:_bob", "alias": "bob"}, {"gamePlayerID": "A:_cat", "alias": "cat"}],
             "leaderboards": [{"id": "laps", "entries": [
               {"player": "A:_ann", "score": 30, "formattedScore": null},
               {"player": "A:_bob", "score": 20, "formattedScore": "0:20"},
               {"player": "A:_cat", "score": -10}]}]})");
    auto lb = leaderboard("laps");
    // 5 is below ann's 30, so her entry and its absent text must survive; had it replaced them,
    // the first value would read "5".
    lb->submitScore(5, 0, p().localPlayer(), [](auto) {});
    pump();
    auto loaded = loadScope(lb, 0, 2, {1, 10});
    ASSERT_TRUE(loaded.entries);
    std::vector<std::optional<std::string>> formatted;
    for (const auto& entry : *loaded.entries) formatted.push_back(entry->formattedScore());
    const std::vector<std::optional<std::string>> expected = {std::nullopt, "0:20", "-10"};
    EXPECT_EQ(formatted, expected);
    EXPECT_EQ(loaded.local->formattedScore(), std::nullopt);

    // The older interface reads the same values; a submission is shown in decimal.
    auto query = p().newLeaderboardQuery();
    query->setIdentifier("laps");
    std::vector<std::optional<std::string>> values;
    query->loadScores([&](auto scores, auto) {
        for (const auto& score : scores.value_or(std::vector<platform::ScorePtr>{})) {
            values.push_back(score->formattedValue());
        }
    });
    pump();
    EXPECT_EQ(values, expected);
    auto snap = simtest::snapshot()["leaderboards"][0]["entries"];
    ASSERT_EQ(snap.size(), 3u);
    // An absent formatted score appears in the snapshot as JSON null.
    EXPECT_EQ(snap[0]["formattedScore"], nullptr);
    EXPECT_EQ(snap[1]["formattedScore"], "0:20");
    EXPECT_EQ(snap[2]["formattedScore"], "-10");

    // This board starts with no entries, so even -7 becomes ann's best and gets decimal text.
    load(R"({"leaderboards": [{"id": "laps"}]})");
    lb = leaderboard("laps");
    lb->submitScore(-7, 0, p().localPlayer(), [](auto) {});
    pump();
    EXPECT_EQ(loadScope(lb, 0, 2, {1, 10}).local->formattedScore(), "-7");
}

TEST_F(SimLeaderboardTest, SubmissionToAnUnknownLeaderboardStoresNothing) {
    platform::ErrorPtr error;
    // One known id and one unknown: the call fails as a whole, so high_score gets no submission
    // either.
    p().submitScore(5, 0, p().localPlayer(), {"high_score", "nope"}, [&](auto e) { error = e; });
    pump();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 17);
    EXPECT_TRUE(simtest::snapshot()["submissions"].empty());
}

}  // namespace
