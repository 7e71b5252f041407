// The registry across the replacement cycle of entry loads: the places that removals free are taken
// by later adds under other identifiers, without keeping any removed player or observer alive, and
// with each change reported under the identifier its observer was started with.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "leaderboard_entries_stand_ins.h"
#include "localplayer_fixture.h"
#include "platform/sim/NotificationCenter.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

class RegistryReplacementTest : public LocalPlayerTest {
  protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        initialise();
        timeline();
    }
    static platform::PlayerPtr standIn(const std::string& gamePlayerID) {
        return std::make_shared<requests::StandInPlayer>(gamePlayerID, gamePlayerID + " name");
    }
    static void post(const platform::PlayerPtr& sender) {
        platform::current().defaultCenter().postNotification(platform::kGKPlayerDidChangeNotificationName,
                                                             sender.get(), {});
    }
    static size_t observerCount() { return platform::sim::sim().center->observerCount(); }
};

TEST_F(RegistryReplacementTest, ARemovedPlayerAndItsObserverAreNotKeptAlive) {
    platform::PlayerPtr bob = standIn("A:_bob");
    const std::weak_ptr<platform::Player> watched = bob;
    GameCenterLocalPlayer::addPlayer(bob, "0|2024-03-01T10:00:00Z|300 pts|1|300|false");
    ASSERT_EQ(1u, observerCount());

    GameCenterLocalPlayer::removePlayer("0|2024-03-01T10:00:00Z|300 pts|1|300|false");
    EXPECT_EQ(0u, observerCount());
    bob.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(0, qz::RegisteredPlayerCount());
    EXPECT_EQ(Strings{}, timeline());
}

TEST_F(RegistryReplacementTest, FreedPlacesTakeOtherIdentifiersAndReportThem) {
    // Identifiers of every length the observer's action keeps: empty, short, and past its own room.
    const std::string shortJoin = "7|2024-03-01T10:00:00Z|300 pts|1|300|false";
    const std::string longJoin = std::string(200, 'j') + "|true";
    const std::vector<platform::PlayerPtr> players = {standIn("A:_a"), standIn("A:_b"), standIn("A:_c")};
    GameCenterLocalPlayer::addPlayer(players[0], "");
    GameCenterLocalPlayer::addPlayer(players[1], shortJoin);
    GameCenterLocalPlayer::addPlayer(players[2], longJoin);
    post(players[0]);
    post(players[1]);
    post(players[2]);
    EXPECT_EQ((Strings{"lp PlayerDidChange()", "lp PlayerDidChange(" + shortJoin + ")",
                       "lp PlayerDidChange(" + longJoin + ")"}),
              timeline());

    // The next load: the same players under each other's identifiers, and one identifier more.
    for (const std::string& identifier : {std::string(), shortJoin, longJoin}) {
        GameCenterLocalPlayer::removePlayer(identifier);
    }
    GameCenterLocalPlayer::addPlayer(players[0], longJoin);
    GameCenterLocalPlayer::addPlayer(players[1], "");
    GameCenterLocalPlayer::addPlayer(players[2], shortJoin);
    GameCenterLocalPlayer::addPlayer(players[2], "new");

    EXPECT_EQ(players[0], GameCenterLocalPlayer::findPlayer(longJoin));
    EXPECT_EQ(players[1], GameCenterLocalPlayer::findPlayer(""));
    EXPECT_EQ(players[2], GameCenterLocalPlayer::findPlayer(shortJoin));
    EXPECT_EQ(players[2], GameCenterLocalPlayer::findPlayer("new"));
    EXPECT_EQ(4, qz::RegisteredPlayerCount());
    EXPECT_TRUE(qz::RegistryMapsAgree());
    EXPECT_EQ(4u, observerCount());
    post(players[0]);
    post(players[1]);
    post(players[2]);
    EXPECT_EQ((Strings{"lp PlayerDidChange(" + longJoin + ")", "lp PlayerDidChange()",
                       "lp PlayerDidChange(" + shortJoin + ")", "lp PlayerDidChange(new)"}),
              timeline());
}

TEST_F(RegistryReplacementTest, AnAddUnderATakenIdentifierLeavesTheFreedPlacesAsTheyWere) {
    platform::PlayerPtr bob = standIn("A:_bob");
    platform::PlayerPtr cat = standIn("A:_cat");
    GameCenterLocalPlayer::addPlayer(bob, "kept");
    GameCenterLocalPlayer::addPlayer(cat, "freed");
    GameCenterLocalPlayer::removePlayer("freed");

    GameCenterLocalPlayer::addPlayer(cat, "kept");
    EXPECT_EQ(bob, GameCenterLocalPlayer::findPlayer("kept"));
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("freed"));
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1u, observerCount());

    // The freed place still serves the next new identifier.
    GameCenterLocalPlayer::addPlayer(cat, "again");
    EXPECT_EQ(cat, GameCenterLocalPlayer::findPlayer("again"));
    EXPECT_TRUE(qz::RegistryMapsAgree());
    post(cat);
    EXPECT_EQ(Strings{"lp PlayerDidChange(again)"}, timeline());
}

TEST_F(RegistryReplacementTest, AnIdentifierOnlyTheObserverMapHoldsIsNotAdded) {
    // Only reachable when the maps disagree: the add stops before starting an observer, with or
    // without a freed place at hand.
    platform::PlayerPtr bob = standIn("A:_bob");
    for (bool withFreedPlace : {false, true}) {
        SCOPED_TRACE(withFreedPlace);
        if (withFreedPlace) {
            GameCenterLocalPlayer::addPlayer(bob, "freed");
            GameCenterLocalPlayer::removePlayer("freed");
        }
        if (!qz::m_playerObservers) qz::m_playerObservers.emplace();
        qz::m_playerObservers->emplace("orphan", std::make_shared<int>(0));
        const size_t observersBefore = observerCount();

        GameCenterLocalPlayer::addPlayer(bob, "orphan");
        EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("orphan"));
        EXPECT_EQ(observersBefore, observerCount());
        post(bob);
        EXPECT_EQ(Strings{}, timeline());
        qz::m_playerObservers->erase("orphan");
    }
    EXPECT_EQ(0, qz::RegisteredPlayerCount());
}

}  // namespace
}  // namespace qztest
