// The player registry: players by identifier, each with a change observer that reports
// "PlayerDidChange" once per identifier; the recorded local player is protected from add and remove.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "localplayer_fixture.h"

namespace qztest {
namespace {

using qz::GameCenterLocalPlayer;
using Strings = std::vector<std::string>;

class RegistryTest : public LocalPlayerTest {
  protected:
    // Most cases need the channel so that change events can be heard.
    void initialiseQuietly() {
        initialise();
        timeline();
    }
};

TEST_F(RegistryTest, AddingUnderATakenIdentifierKeepsTheFirstPlayerAndOneObserver) {
    initialiseQuietly();
    auto bob = worldPlayer("A:_bob");
    auto cat = worldPlayer("A:_cat");

    GameCenterLocalPlayer::addPlayer(bob, "slot");
    GameCenterLocalPlayer::addPlayer(bob, "slot");
    GameCenterLocalPlayer::addPlayer(cat, "slot");

    EXPECT_EQ(bob, GameCenterLocalPlayer::findPlayer("slot"));
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    EXPECT_TRUE(qz::RegistryMapsAgree());

    changePlayer("A:_bob");
    changePlayer("A:_cat");  // cat was never registered
    EXPECT_EQ((Strings{"lp PlayerDidChange(slot)"}), timeline());
}

TEST_F(RegistryTest, AChangeIsReportedOncePerIdentifierAndNotAfterRemoval) {
    initialiseQuietly();
    auto bob = worldPlayer("A:_bob");
    auto cat = worldPlayer("A:_cat");
    GameCenterLocalPlayer::addPlayer(bob, "A:_bob");
    GameCenterLocalPlayer::addPlayer(bob, "join-1");
    GameCenterLocalPlayer::addPlayer(cat, "join-2");
    GameCenterLocalPlayer::addPlayer(bob, "join-3");

    changePlayer("A:_bob");
    EXPECT_EQ(
        (Strings{"lp PlayerDidChange(A:_bob)", "lp PlayerDidChange(join-1)", "lp PlayerDidChange(join-3)"}),
        timeline());

    GameCenterLocalPlayer::removePlayer("join-1");
    changePlayer("A:_bob");
    changePlayer("A:_cat");
    EXPECT_EQ(
        (Strings{"lp PlayerDidChange(A:_bob)", "lp PlayerDidChange(join-3)", "lp PlayerDidChange(join-2)"}),
        timeline());

    GameCenterLocalPlayer::removePlayer("A:_bob");
    GameCenterLocalPlayer::removePlayer("join-3");
    changePlayer("A:_bob");
    EXPECT_EQ(Strings{}, timeline());
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(1, qz::RegisteredObserverCount());
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("join-3"));
    EXPECT_EQ(cat, GameCenterLocalPlayer::findPlayer("join-2"));
}

TEST_F(RegistryTest, IdentifiersOfEveryLengthKeepTheirOwnTextThroughRemovalsAndReuse) {
    // Freed room is reused, for the same length and for others, and the longest identifiers are
    // kept apart: every identifier must still read as itself, under its own player.
    initialiseQuietly();
    auto bob = worldPlayer("A:_bob");
    auto cat = worldPlayer("A:_cat");
    const auto identifier = [](size_t length, char fill) { return std::string(length, fill); };
    const size_t lengths[] = {0, 1, 7, 8, 9, 54, 255, 256, 257, 1000};
    // Each round removes every other identifier and adds, under the other player, one of that
    // length plus this much: the same room, the next room up, a little more.
    for (size_t more : {0, 8, 3}) {
        SCOPED_TRACE(more);
        for (size_t length : lengths) GameCenterLocalPlayer::addPlayer(bob, identifier(length, 'b'));
        for (size_t i = 0; i < std::size(lengths); i += 2)
            GameCenterLocalPlayer::removePlayer(identifier(lengths[i], 'b'));
        for (size_t i = 0; i < std::size(lengths); i += 2)
            GameCenterLocalPlayer::addPlayer(cat, identifier(lengths[i] + more, 'c'));

        Strings expected;
        for (size_t i = 0; i < std::size(lengths); ++i) {
            SCOPED_TRACE(lengths[i]);
            if (i % 2 == 0) {
                EXPECT_EQ(cat, GameCenterLocalPlayer::findPlayer(identifier(lengths[i] + more, 'c')));
                if (lengths[i] > 0) {
                    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer(identifier(lengths[i], 'b')));
                }
                expected.push_back("lp PlayerDidChange(" + identifier(lengths[i] + more, 'c') + ")");
            } else {
                EXPECT_EQ(bob, GameCenterLocalPlayer::findPlayer(identifier(lengths[i], 'b')));
            }
        }
        EXPECT_EQ(static_cast<std::ptrdiff_t>(std::size(lengths)), qz::RegisteredPlayerCount());
        EXPECT_TRUE(qz::RegistryMapsAgree());
        changePlayer("A:_cat");
        EXPECT_EQ(expected, timeline());

        // Emptied, so that the next round starts over with nothing of this one left.
        for (size_t i = 0; i < std::size(lengths); ++i) {
            GameCenterLocalPlayer::removePlayer(i % 2 == 0 ? identifier(lengths[i] + more, 'c')
                                                           : identifier(lengths[i], 'b'));
        }
        EXPECT_EQ(0, qz::RegisteredPlayerCount());
        changePlayer("A:_bob");
        changePlayer("A:_cat");
        EXPECT_EQ(Strings{}, timeline());
    }
}

TEST_F(RegistryTest, AChangeBeforeAnyLocalPlayerChannelIsDropped) {
    // Entry loading may fill the registry before the game initialises the local-player module.
    auto bob = worldPlayer("A:_bob");
    GameCenterLocalPlayer::addPlayer(bob, "join");
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    changePlayer("A:_bob");
    EXPECT_EQ(Strings{}, timeline());

    // The action reads the channel when it fires, not when it was added.
    initialiseQuietly();
    changePlayer("A:_bob");
    EXPECT_EQ(Strings{"lp PlayerDidChange(join)"}, timeline());
}

TEST_F(RegistryTest, RefusedAddsAndRemovesLogTheirLineAndChangeNothing) {
    auto bob = worldPlayer("A:_bob");
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    const Case cases[] = {
        {[] { GameCenterLocalPlayer::addPlayer(nullptr, "x"); }, error("addPlayer - player is nil.")},
        // The player is checked before the identifier.
        {[] { GameCenterLocalPlayer::addPlayer(nullptr, std::nullopt); },
         error("addPlayer - player is nil.")},
        {[&] { GameCenterLocalPlayer::addPlayer(bob, std::nullopt); },
         error("addPlayer - identifier is nil.")},
        {[] { GameCenterLocalPlayer::removePlayer(std::nullopt); },
         error("removePlayer - identifier is nil.")},
        {[] { GameCenterLocalPlayer::removePlayer("join|7"); },
         error(
             "removePlayer - Player with identifier 'join|7' cannot be removed because m_players are nil.")},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(Strings{c.line}, timeline());
        EXPECT_EQ(-1, qz::RegisteredPlayerCount()) << c.line;
        EXPECT_EQ(-1, qz::RegisteredObserverCount()) << c.line;
    }

    // Once the maps exist, an unknown identifier is removed silently.
    GameCenterLocalPlayer::addPlayer(bob, "join");
    GameCenterLocalPlayer::removePlayer("join|7");
    EXPECT_EQ(Strings{}, timeline());
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
}

TEST_F(RegistryTest, FindAnswersNoneWithoutRegistryIdentifierOrRegistration) {
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("A:_bob"));
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_bob"), "A:_bob");
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer(std::nullopt));
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("A:_BOB"));
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("A:_bob "));
    EXPECT_NE(nullptr, GameCenterLocalPlayer::findPlayer("A:_bob"));
    EXPECT_EQ(Strings{}, timeline());
}

TEST_F(RegistryTest, TheRecordedLocalPlayerCannotBeAddedOrRemoved) {
    signedIn();
    ASSERT_EQ(std::optional<std::string>("A:_ann"), qz::m_localPlayerGamePlayerID);
    auto ann = localPlayerObject();

    // Any identifier: the test is the player's own game player ID.
    GameCenterLocalPlayer::addPlayer(ann, "entry-join");
    GameCenterLocalPlayer::removePlayer("A:_ann");
    EXPECT_EQ(Strings{}, timeline());
    EXPECT_EQ(1, qz::RegisteredPlayerCount());
    EXPECT_EQ(ann, GameCenterLocalPlayer::findPlayer("A:_ann"));
    EXPECT_EQ(nullptr, GameCenterLocalPlayer::findPlayer("entry-join"));

    changePlayer("A:_ann");
    EXPECT_EQ(Strings{"lp PlayerDidChange(A:_ann)"}, timeline());
}

TEST_F(RegistryTest, WithoutARecordedIdTheLocalPlayerIsLikeAnyOther) {
    initialiseQuietly();
    auto ann = localPlayerObject();
    GameCenterLocalPlayer::addPlayer(ann, "entry-join");
    changePlayer("A:_ann");
    GameCenterLocalPlayer::removePlayer("entry-join");
    changePlayer("A:_ann");
    EXPECT_EQ(Strings{"lp PlayerDidChange(entry-join)"}, timeline());
    EXPECT_EQ(0, qz::RegisteredPlayerCount());
    EXPECT_EQ(0, qz::RegisteredObserverCount());
}

TEST_F(RegistryTest, ARemoveWithoutObserverMapLogsAndKeepsThePlayer) {
    // Only reachable when the maps disagree; the player must then stay where it is.
    auto bob = worldPlayer("A:_bob");
    qz::m_players.emplace();
    qz::m_players->emplace("join", bob);
    GameCenterLocalPlayer::removePlayer("join");
    EXPECT_EQ(
        Strings{error("removePlayer - Player with displayName 'Bob' and gamePlayerID 'A:_bob' cannot be "
                      "removed because m_playerObjservers are nil.")},
        timeline());
    EXPECT_EQ(bob, GameCenterLocalPlayer::findPlayer("join"));

    // An observer map without that identifier: silent, and the player stays too.
    qz::m_playerObservers.emplace();
    GameCenterLocalPlayer::removePlayer("join");
    EXPECT_EQ(Strings{}, timeline());
    EXPECT_EQ(bob, GameCenterLocalPlayer::findPlayer("join"));
}

TEST_F(RegistryTest, ThePropertiesJoinIsIdSeparatorNameWithoutEscaping) {
    initialise("|");
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_bob"), "b");
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_cat"), "c");
    timeline();
    EXPECT_EQ("A:_bob|Bob", own(Unity_GetPlayerPropertiesJoin("b")));
    EXPECT_EQ("A:_cat|Cat|Kit", own(Unity_GetPlayerPropertiesJoin("c")));

    Unity_DeinitialiseGameCenterLocalPlayer();
    initialise("::");
    GameCenterLocalPlayer::addPlayer(worldPlayer("A:_cat"), "c");
    timeline();
    EXPECT_EQ("A:_cat::Cat|Kit", own(Unity_GetPlayerPropertiesJoin("c")));
}

TEST_F(RegistryTest, TheGamePlayerIdFollowsTheSystemVersionAtEachCall) {
    auto bob = worldPlayer("A:_bob");
    struct Case {
        const char* version;
        const char* id;
    };
    for (const Case c : {Case{"10.14.5", "G:bob"}, Case{"10.14.6", "A:_bob"}, Case{"10.14", "G:bob"},
                         Case{"10.15", "A:_bob"}, Case{"14.4", "A:_bob"}}) {
        setSystemVersion(c.version);
        EXPECT_EQ(std::optional<std::string>(c.id), GameCenterLocalPlayer::getGamePlayerID(bob)) << c.version;
    }

    setSystemVersion("10.14.5");
    initialise();
    GameCenterLocalPlayer::addPlayer(bob, "b");
    EXPECT_EQ("G:bob|Bob", own(Unity_GetPlayerPropertiesJoin("b")));
}

}  // namespace
}  // namespace qztest
