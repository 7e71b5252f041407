// Entry batches (QZRegisterEntryBatchCallback): the entry events of one completion reach the batch
// callback in one call, in their place on the leaderboard channel, each with the player's properties
// join Unity_GetPlayerPropertiesJoin answers for it; without the callback the timelines stay as they were.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "leaderboard_requests_fixture.h"
#include "support/Timeline.h"

namespace {

using qztest::Timeline;
using qztest::requests::LeaderboardRequestTest;

// One line per entry: "batch <event> <i>/<count> <entry join> -> <player join or NULL>".
void RecordBatch(const char* eventName, uint32_t count, const char* const* entryJoins,
                 const char* const* playerJoins) {
    for (uint32_t i = 0; i < count; ++i) {
        Timeline::get().add("batch " + std::string(eventName) + " " + std::to_string(i + 1) + "/" +
                            std::to_string(count) + " " + entryJoins[i] + " -> " +
                            (playerJoins[i] != nullptr ? playerJoins[i] : "NULL"));
    }
}

class EntryBatches : public LeaderboardRequestTest {
  public:
    // For the load cases, which run outside the test's body.
    using LeaderboardRequestTest::join;
    using LeaderboardRequestTest::pump;

  protected:
    void SetUp() override {
        LeaderboardRequestTest::SetUp();
        SetDevelopmentBuild(0);
    }

    std::vector<std::string> events() {
        std::vector<std::string> kept;
        for (const std::string& entry : timeline()) {
            if (entry.rfind("log ", 0) != 0 && entry.rfind("listener ", 0) != 0) kept.push_back(entry);
        }
        return kept;
    }

    // The same load unbatched, with the player join the game would ask for at each entry event: the
    // lines a batch must reproduce.
    std::vector<std::string> unbatched(const std::function<void()>& load) {
        QZRegisterEntryBatchCallback(nullptr);
        load();
        pump();
        // Each completion's entry events are one batch, numbered within it.
        std::vector<std::vector<std::string>> runs;
        bool inRun = false;
        for (const std::string& entry : events()) {
            const bool isEntry =
                entry.rfind("lb LoadEntryForPlayerScope(", 0) == 0 || entry.rfind("lb LoadEntryForPlayers(", 0) == 0;
            if (isEntry && !inRun) runs.emplace_back();
            if (isEntry) runs.back().push_back(entry);
            inRun = isEntry;
        }
        std::vector<std::string> lines;
        for (const std::vector<std::string>& run : runs) {
            size_t index = 0;
            for (const std::string& entry : run) {
                const size_t open = entry.find('(');
                const std::string name = entry.substr(3, open - 3);
                const std::string entryJoin = entry.substr(open + 1, entry.size() - open - 2);
                char* player = Unity_GetPlayerPropertiesJoin(entryJoin.c_str());
                lines.push_back("batch " + name + " " + std::to_string(++index) + "/" + std::to_string(run.size()) +
                                " " + entryJoin + " -> " + (player != nullptr ? player : "NULL"));
                QZFree(player);
            }
        }
        timeline();
        return lines;
    }
};

TEST_F(EntryBatches, TheEntriesOfALoadArriveInOneCallInTheirPlaceWithTheirPlayers) {
    start();
    QZRegisterEntryBatchCallback(&RecordBatch);
    Unity_LoadEntriesForPlayerScope(41, 0, 2, 1, 4, join("high_score").c_str());
    pump();
    // Ann is the local player: her own entry is the local entry again, and is not registered under it.
    EXPECT_EQ(events(),
              (std::vector<std::string>{
                  lb("SetHashCode", "41"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "41"),
                  lb("LoadLocalEntryForPlayerScope", "0|2024-03-02T10:00:00Z|200 pts|2|200|true"),
                  "batch LoadEntryForPlayerScope 1/4 7|2024-03-01T10:00:00Z|300 pts|1|300|false -> A:_bob|Bob",
                  "batch LoadEntryForPlayerScope 2/4 0|2024-03-02T10:00:00Z|200 pts|2|200|true -> NULL",
                  "batch LoadEntryForPlayerScope 3/4 0|2024-03-03T10:00:00Z|200 pts|2|200|true -> A:_cat|Cat",
                  "batch LoadEntryForPlayerScope 4/4 0|2024-03-04T10:00:00Z|-5 pts|4|-5|false -> A:_dan|Dan",
                  lb("LoadEntriesForPlayerScopeCompleted", "true")}));
}

// Every kind of entry load, on both interface generations: the batch holds exactly what the events and
// the player look-ups gave without it.
void loadChosenPlayers(EntryBatches& t);

TEST_F(EntryBatches, EveryKindOfLoadBatchesWhatItWouldHaveSent) {
    struct Case {
        const char* name;
        const char* systemVersion;
        std::function<void(EntryBatches&)> load;
    };
    const std::vector<Case> cases = {
        {"player scope", "14.4.0",
         [](EntryBatches& t) { Unity_LoadEntriesForPlayerScope(7, 0, 2, 1, 4, t.join("high_score").c_str()); }},
        {"player scope, older interface", "10.15.7",
         [](EntryBatches& t) { Unity_LoadEntriesForPlayerScope(7, 0, 2, 1, 4, t.join("high_score").c_str()); }},
        // The local player by game player ID, Bob and Dan by the entry joins the first load gave.
        {"chosen players", "14.4.0", loadChosenPlayers},
        {"chosen players, older interface", "10.15.7", loadChosenPlayers},
        {"previous occurrence", "14.4.0",
         [](EntryBatches& t) {
             Unity_LoadPreviousOccurrence(6, t.join("weekly_best").c_str());
             t.pump();
             Unity_LoadEntriesForPlayerScope(7, 0, 2, 1, 4, t.join("weekly_best").c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start();
        setSystemVersion(c.systemVersion);
        timeline();
        const std::vector<std::string> expected = unbatched([&] { c.load(*this); });
        ASSERT_FALSE(expected.empty());
        QZRegisterEntryBatchCallback(&RecordBatch);
        c.load(*this);
        pump();
        std::vector<std::string> batches;
        for (const std::string& entry : events()) {
            if (entry.rfind("batch ", 0) == 0) {
                batches.push_back(entry);
            } else {
                EXPECT_EQ(entry.find("LoadEntryFor"), std::string::npos) << entry;
            }
        }
        EXPECT_EQ(batches, expected);
    }
}

void loadChosenPlayers(EntryBatches& t) {
    Unity_LoadEntriesForPlayerScope(6, 0, 2, 1, 4, t.join("high_score").c_str());
    t.pump();
    Unity_LoadEntriesForPlayers(7, "A:_ann|7|2024-03-01T10:00:00Z|300 pts|1|300|false|0|2024-03-04T10:00:00Z|-5 pts|4|-5|false",
                                2, t.join("high_score").c_str());
}

TEST_F(EntryBatches, NoPlayersWithoutTheLocalPlayerModuleNoCallWithoutEntriesAndNullOrAResetUnregisters) {
    start();
    // The player joins need the local-player module's separator.
    Unity_DeinitialiseGameCenterLocalPlayer();
    timeline();
    QZRegisterEntryBatchCallback(&RecordBatch);
    Unity_LoadEntriesForPlayerScope(8, 0, 2, 1, 1, join("high_score").c_str());
    // No entries: friends only (Bob), on a leaderboard where only Cat scored.
    Unity_LoadEntriesForPlayerScope(9, 1, 2, 1, 10, join("weekly_best").c_str());
    pump();
    EXPECT_EQ(events(), (std::vector<std::string>{
                            lb("SetHashCode", "8"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "9"),
                            lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "8"),
                            lb("LoadLocalEntryForPlayerScope", "0|2024-03-02T10:00:00Z|200 pts|2|200|true"),
                            "batch LoadEntryForPlayerScope 1/1 7|2024-03-01T10:00:00Z|300 pts|1|300|false -> NULL",
                            lb("LoadEntriesForPlayerScopeCompleted", "true"), lb("SetHashCode", "9"),
                            lb("LoadEntriesForPlayerScopeCompleted", "true")}));

    QZRegisterEntryBatchCallback(nullptr);
    Unity_LoadEntriesForPlayerScope(10, 0, 2, 1, 1, join("high_score").c_str());
    pump();
    const std::string local = lb("LoadLocalEntryForPlayerScope", "0|2024-03-02T10:00:00Z|200 pts|2|200|true");
    const std::string entry = lb("LoadEntryForPlayerScope", "7|2024-03-01T10:00:00Z|300 pts|1|300|false");
    EXPECT_EQ(events(), (std::vector<std::string>{lb("SetHashCode", "10"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                                  lb("SetHashCode", "10"), local, entry,
                                                  lb("LoadEntriesForPlayerScopeCompleted", "true")}));

    QZRegisterEntryBatchCallback(&RecordBatch);
    QZSim_ResetPlugin();
    start();
    Unity_LoadEntriesForPlayerScope(11, 0, 2, 1, 1, join("high_score").c_str());
    pump();
    EXPECT_EQ(events(), (std::vector<std::string>{lb("SetHashCode", "11"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                                  lb("SetHashCode", "11"), local, entry,
                                                  lb("LoadEntriesForPlayerScopeCompleted", "true")}));
}

}  // namespace
