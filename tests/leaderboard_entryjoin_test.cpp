// The entry properties join of both generations and the player-identifier caches' operations, against
// the real player registry.

#include <limits>

#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "leaderboard_identity_fakes.h"
#include "platform/ISO8601.h"
#include "support/Timeline.h"

namespace {

using qz::GameCenterLeaderboard;
using qz::GameCenterLocalPlayer;
using qztest::EntryFields;

// The prefixes keep one player's three identifiers apart: for "A:_bob" gamePlayerID is the bare
// text, teamPlayerID is "TA:_bob" and playerID is "GA:_bob", so a mix-up would show as a different
// string.
class FakePlayer : public platform::Player {
  public:
    explicit FakePlayer(std::string id) : m_id(std::move(id)) {}
    std::optional<std::string> gamePlayerID() const override { return m_id; }
    std::optional<std::string> teamPlayerID() const override { return "T" + m_id; }
    std::optional<std::string> playerID() const override { return "G" + m_id; }
    std::optional<std::string> alias() const override { return m_id; }
    std::optional<std::string> displayName() const override { return m_id; }
    void loadPhotoForSize(int64_t, platform::ImageHandler) override {}

  private:
    std::string m_id;
};

class LeaderboardEntryJoinTest : public qztest::PluginTest {
  protected:
    // The separator is module state that some tests here reset or empty, so it is set again before
    // each test, after the base set-up has run.
    void SetUp() override {
        PluginTest::SetUp();
        qz::m_gameCenterLeaderboardSeparator = "|";
    }

    // The local-player flag travels beside the entry because FakeEntry answers null for its
    // player, leaving nothing to derive the flag from.
    static std::string entryJoin(const EntryFields& fields, bool isLocalPlayer) {
        return GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
            std::make_shared<qztest::FakeEntry>(fields), isLocalPlayer);
    }
    static std::string scoreJoin(const EntryFields& fields, bool isLocalPlayer) {
        return GameCenterLeaderboard::scoreToPropertiesJoinToIdentifyLeaderboardEntry(
            std::make_shared<qztest::FakeScore>(fields), isLocalPlayer);
    }
};

TEST_F(LeaderboardEntryJoinTest, BothGenerationsJoinTheSixFieldsAlike) {
    struct Case {
        const char* name;
        EntryFields fields;
        bool isLocalPlayer;
        const char* join;
    };
    // The expected texts pin the field order: context, date, formatted score, rank, score, local
    // flag. The fraction .750 is cut rather than rounded, date 0.0 is the reference instant
    // 2001-01-01, and the context must be printed unsigned, since as a signed number its maximum
    // would read -1. An empty formatted score leaves an empty field, while an absent one is
    // written as "(null)".
    const Case cases[] = {
        {"negative score",
         {0, *platform::parseRFC3339("2024-03-05T10:00:00.750Z"), "-5 pts", 3, -5},
         true,
         "0|2024-03-05T10:00:00Z|-5 pts|3|-5|true"},
        {"extremes",
         {std::numeric_limits<uint64_t>::max(), 0.0, "", std::numeric_limits<int64_t>::max(),
          std::numeric_limits<int64_t>::min()},
         false,
         "18446744073709551615|2001-01-01T00:00:00Z||9223372036854775807|-9223372036854775808|false"},
        {"no date, no formatted score",
         {7, std::nullopt, std::nullopt, 1, 120},
         false,
         "7|(null)|(null)|1|120|false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryJoin(c.fields, c.isLocalPlayer), c.join) << c.name;
        EXPECT_EQ(scoreJoin(c.fields, c.isLocalPlayer), c.join) << c.name;
    }
}

TEST_F(LeaderboardEntryJoinTest, JoinAfterDeinitialisationRunsTheFieldsTogether) {
    // An absent and an empty separator both write nothing between the fields: 0, (null), 10, 2, 10
    // and the flag run into "0(null)10210false". The leaderboard join differs here, as it writes
    // an absent separator as "(null)".
    qz::m_gameCenterLeaderboardSeparator.reset();
    EXPECT_EQ(entryJoin({0, std::nullopt, "10", 2, 10}, false), "0(null)10210false");
    qz::m_gameCenterLeaderboardSeparator = "";
    EXPECT_EQ(scoreJoin({0, std::nullopt, "10", 2, 10}, true), "0(null)10210true");
}

TEST_F(LeaderboardEntryJoinTest, NullObjectsJoinAsEmptyFields) {
    EXPECT_EQ(
        GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(nullptr, true),
        "0|(null)|(null)|0|0|true");
    EXPECT_EQ(GameCenterLeaderboard::scoreToPropertiesJoinToIdentifyLeaderboardEntry(nullptr, false),
              "0|(null)|(null)|0|0|false");
}

TEST_F(LeaderboardEntryJoinTest, ListIsCreatedOnceAndKeptPerLeaderboard) {
    std::optional<qz::PlayerIdentifierCache> cache;
    // Without a map: a fresh list each time, stored nowhere.
    auto loose = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "weekly_best");
    ASSERT_NE(loose, nullptr);
    // The first list is still held here, so a new one cannot reuse its address and the pointer
    // comparison is meaningful.
    EXPECT_NE(GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "weekly_best"), loose);
    EXPECT_FALSE(cache.has_value());

    cache.emplace();
    auto list = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "weekly_best");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    list->push_back("x");
    EXPECT_EQ(GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "weekly_best"), list);
    // Keys are case-sensitive, so this lookup adds a second list, which is why the map ends with
    // two entries.
    EXPECT_NE(GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "Weekly_best"), list);
    EXPECT_EQ(cache->size(), 2u);
}

TEST_F(LeaderboardEntryJoinTest, RemovingAListTakesItsPlayersOutOfTheRegistryAndKeepsTheKey) {
    const std::string tie = "0|(null)|10|1|10|false";
    GameCenterLocalPlayer::addPlayer(std::make_shared<FakePlayer>("A:_bob"), tie);
    GameCenterLocalPlayer::addPlayer(std::make_shared<FakePlayer>("A:_cat"), "0|(null)|5|3|5|false");
    GameCenterLocalPlayer::addPlayer(std::make_shared<FakePlayer>("A:_dan"), "kept");
    ASSERT_EQ(qz::RegisteredPlayerCount(), 3);

    std::optional<qz::PlayerIdentifierCache> cache{std::in_place};
    auto list = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "weekly_best");
    *list = {tie, tie, "0|(null)|5|3|5|false", "never registered"};
    auto other = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(cache, "high_score");
    *other = {"kept"};

    // Two distinct identifiers of this list match registered players, taking the count from 3 to
    // 1. The repeated one is already gone at its second turn and "never registered" was never
    // there; neither stops the removal, and the player listed under the other leaderboard stays.
    GameCenterLeaderboard::removeCachedPlayerIdentifiers(list);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(GameCenterLocalPlayer::findPlayer(tie), nullptr);
    EXPECT_EQ(qz::RegisteredPlayerCount(), 1);
    EXPECT_NE(GameCenterLocalPlayer::findPlayer("kept"), nullptr);
    EXPECT_EQ(cache->size(), 2u);

    GameCenterLeaderboard::removeCachedPlayerIdentifiers(nullptr);
    // Clearing covers the lists of both leaderboards, the already emptied one included, and takes
    // "kept" out of the registry; the map keeps both keys with empty lists.
    GameCenterLeaderboard::clearCachedPlayerIdentifiers(cache);
    EXPECT_EQ(qz::RegisteredPlayerCount(), 0);
    ASSERT_EQ(cache->size(), 2u);
    for (const auto& entry : *cache) EXPECT_TRUE(entry.second->empty()) << entry.first;
    EXPECT_TRUE(qz::RegistryMapsAgree());

    std::optional<qz::PlayerIdentifierCache> absent;
    GameCenterLeaderboard::clearCachedPlayerIdentifiers(absent);
    EXPECT_FALSE(absent.has_value());
}

}  // namespace

namespace {

// No player has been added in this test, so the registry does not exist yet. Each identifier is
// still tried in list order, the duplicate twice, and the list is emptied although no removal
// succeeded.
TEST_F(LeaderboardEntryJoinTest, RemovingAListWithoutRegistryReportsEveryIdentifier) {
    SetDevelopmentBuild(1);
    auto list = std::make_shared<qz::PlayerIdentifierList>(qz::PlayerIdentifierList{"a|1", "a|1", "b|2"});
    GameCenterLeaderboard::removeCachedPlayerIdentifiers(list);
    auto line = [](const std::string& identifier) {
        return qztest::logErrorLine("[GameCenterLocalPlayer] [Native] removePlayer - Player with identifier '" +
                                    identifier + "' cannot be removed because m_players are nil.");
    };
    EXPECT_EQ(timeline(), (std::vector<std::string>{line("a|1"), line("a|1"), line("b|2")}));
    EXPECT_TRUE(list->empty());
}

}  // namespace
