// Entry loads one after another: whatever the next page keeps, revises or drops of the last one, each
// player is registered under the joins of the newest load alone, and its changes are reported under
// those; also when the game ends the registry from inside a load's events, and after a reset of the
// plug-in that the platform's observers outlive.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QZMacCore/GameCenterLeaderboardEntries.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "leaderboard_entries_stand_ins.h"
#include "leaderboard_requests_fixture.h"
#include "platform/Platform.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Sim.h"

namespace qztest::requests {
namespace {

using Strings = std::vector<std::string>;
using qz::GameCenterLocalPlayer;

struct Ranked {
    size_t player;  // index into the test's players
    int64_t score;
};

class RegistryTurnoverTest : public LeaderboardRequestTest {
  protected:
    void SetUp() override {
        LeaderboardRequestTest::SetUp();
        SetDevelopmentBuild(0);
        start();
        for (const char* id : {"A:_p0", "A:_p1", "A:_p2", "A:_p3"}) {
            m_players.push_back(std::make_shared<StandInPlayer>(id, std::string(id) + " name"));
        }
    }

    // A completed player-scope load of these entries, ranked in order: the joins it sent.
    Strings load(const std::vector<Ranked>& page) {
        std::vector<platform::LeaderboardEntryPtr> entries;
        for (size_t i = 0; i < page.size(); ++i) {
            entries.push_back(std::make_shared<StandInEntry>(
                StandInFields{0, 731592000.0, std::to_string(page[i].score) + " pts",
                              static_cast<int64_t>(i) + 1, page[i].score, m_players[page[i].player]}));
        }
        qz::LoadEntriesForPlayerScopeCompleted(5, m_board, false, nullptr, entries,
                                               static_cast<int64_t>(entries.size()), nullptr);
        Strings joins;
        for (const std::string& line : timeline()) {
            const std::string prefix = "lb LoadEntryForPlayerScope(";
            if (line.rfind(prefix, 0) == 0)
                joins.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
        return joins;
    }

    void post(size_t player) {
        platform::current().defaultCenter().postNotification(platform::kGKPlayerDidChangeNotificationName,
                                                             m_players[player].get(), {});
    }

    // What each player's change reports, player by player.
    Strings changes() {
        Strings reported;
        for (size_t i = 0; i < m_players.size(); ++i) {
            post(i);
            for (const std::string& line : timeline())
                reported.push_back("p" + std::to_string(i) + " " + line);
        }
        return reported;
    }

    static size_t observerCount() { return platform::sim::sim().center->observerCount(); }

    platform::LeaderboardPtr m_board = std::make_shared<StandInLeaderboard>("board");
    std::vector<platform::PlayerPtr> m_players;
};

TEST_F(RegistryTurnoverTest, EachPlayerIsReportedUnderTheJoinsOfTheNewestLoadOnly) {
    struct Case {
        const char* name;
        std::vector<Ranked> first, second;
    };
    const Case cases[] = {
        {"the same page again", {{0, 30}, {1, 20}, {2, 10}}, {{0, 30}, {1, 20}, {2, 10}}},
        {"new scores for the same players", {{0, 30}, {1, 20}, {2, 10}}, {{0, 31}, {1, 21}, {2, 1000000}}},
        {"the same players in another order", {{0, 30}, {1, 20}, {2, 10}}, {{2, 30}, {0, 20}, {1, 10}}},
        {"players leaving and arriving", {{0, 30}, {1, 20}}, {{2, 30}, {1, 20}, {3, 10}}},
        {"one player twice", {{0, 30}, {1, 20}}, {{1, 30}, {1, 29}, {0, 20}}},
        {"one player twice in both", {{1, 30}, {1, 29}, {0, 20}}, {{1, 31}, {1, 28}, {0, 21}}},
        {"two players swapping places among the rest",
         {{0, 40}, {1, 30}, {2, 20}, {3, 10}},
         {{0, 41}, {2, 31}, {1, 21}, {3, 11}}},
        {"an empty page", {{0, 30}, {1, 20}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Strings before = load(c.first);
        const Strings after = load(c.second);
        // The expected reports: each player under each of its joins in the newest load, in order.
        Strings expected;
        for (size_t p = 0; p < m_players.size(); ++p) {
            for (size_t e = 0; e < c.second.size(); ++e) {
                if (c.second[e].player == p)
                    expected.push_back("p" + std::to_string(p) + " lp PlayerDidChange(" + after[e] + ")");
            }
        }
        EXPECT_EQ(expected, changes());
        for (size_t e = 0; e < c.second.size(); ++e) {
            EXPECT_EQ(m_players[c.second[e].player], GameCenterLocalPlayer::findPlayer(after[e])) << after[e];
        }
        for (const std::string& join : before) {
            bool named = false;
            for (const std::string& kept : after) named = named || kept == join;
            if (!named) {
                EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer(join)) << join;
            }
        }
        // The local player, signed in, and one registration per join of the newest load.
        EXPECT_EQ(static_cast<std::ptrdiff_t>(1 + after.size()), qz::RegisteredPlayerCount());
        EXPECT_EQ(1 + after.size(), observerCount());
        EXPECT_TRUE(qz::RegistryMapsAgree());
        load({});
    }
}

TEST_F(RegistryTurnoverTest, APageAfterADeinitialiseInsideTheLastEventsStartsAFreshRegistry) {
    // The game ends the local-player module when the first entry of the second load arrives: the
    // entries after it are registered afresh, that one is not.
    static bool s_ending = false;
    s_ending = false;
    Unity_DeinitialiseGameCenterLeaderboards();
    Unity_InitialiseGameCenterLeaderboards(
        [](const char* name, const char* payload) {
            Timeline::leaderboardEvent(name, payload);
            if (s_ending && std::string(name) == "LoadEntryForPlayerScope") {
                s_ending = false;
                Unity_DeinitialiseGameCenterLocalPlayer();
                Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, "|");
            }
        },
        "|");
    load({{0, 30}, {1, 20}, {2, 10}});
    s_ending = true;
    const Strings after = load({{0, 30}, {1, 21}, {2, 10}});
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer(after[0]));
    EXPECT_EQ(m_players[1], GameCenterLocalPlayer::findPlayer(after[1]));
    EXPECT_EQ(m_players[2], GameCenterLocalPlayer::findPlayer(after[2]));
    EXPECT_EQ(2, qz::RegisteredPlayerCount());
    EXPECT_EQ(2u, observerCount());
    EXPECT_EQ((Strings{"p1 lp PlayerDidChange(" + after[1] + ")", "p2 lp PlayerDidChange(" + after[2] + ")"}),
              changes());
}

TEST_F(RegistryTurnoverTest, ObserversThatOutliveAResetOfThePlugInReportNothing) {
    load({{0, 30}, {1, 20}});
    load({{0, 31}, {1, 20}});
    // A reset leaves the platform as it is: its observers stay registered there.
    QZSim_ResetPlugin();
    EXPECT_EQ(3u, observerCount());
    Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, "|");
    timeline();
    EXPECT_EQ(Strings{}, changes());
    EXPECT_EQ(-1, qz::RegisteredPlayerCount());
}

}  // namespace
}  // namespace qztest::requests
