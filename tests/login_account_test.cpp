// Account facts: the account id by system version and useGamePlayerID, the nickname, and the three
// boolean queries, signed in and out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/ModuleState.h"
#include "login_support.h"
#include "support/Timeline.h"

namespace {

using qztest::own;

// Checks the account queries against a simulated world described in JSON. A test loads a world,
// may store the id choice through QZLoginInitialise, changes the sign-in or system version with
// act, and then reads the queries directly. The rows of a table share the module's login state, so
// the id table resets it before each row.
class LoginAccount : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        // Static, because the caller gets a bare pointer that must stay valid after the return.
        static const std::string world = logintest::World();
        return world.c_str();
    }

    // Chooses the account id the way a game does, and lets the verification request finish.
    void initialise(bool useGamePlayerID) {
        QZLoginInitialise(0, useGamePlayerID ? 1 : 0);
        pump();
        // The record's texts are the game's: free them as it would.
        AuthenticationData* record = QZGetAuthenticationData();
        std::free(record->publicKeyUrl);
        std::free(record->errorDescription);
        record->publicKeyUrl = record->errorDescription = nullptr;
    }
};

TEST_F(LoginAccount, TheAccountIdFollowsTheSystemVersionAndTheFlag) {
    struct Case {
        const char* version;
        int flag;  // -1: QZLoginInitialise not called
        const char* id;
    };
    // The ids change between 10.14.5 and 10.14.6: on the older version both flag values give the
    // playerID G:ann.
    const Case cases[] = {
        {"14.4.0", -1, "T:_ann"}, {"14.4.0", 0, "T:_ann"}, {"14.4.0", 1, "A:_ann"}, {"10.14.6", 0, "T:_ann"},
        {"10.14.6", 1, "A:_ann"}, {"10.14.5", 0, "G:ann"}, {"10.14.5", 1, "G:ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " flag " + std::to_string(c.flag));
        qz::ResetLoginState();
        loadWorld(logintest::World());
        // The choice is made while the world still runs 14.4.0. In the last row the version then
        // drops to 10.14.5, and G:ann shows that the id is not fixed at initialisation.
        if (c.flag >= 0) initialise(c.flag == 1);
        // The version is asked at the moment of the call.
        act(std::string(R"({"action": "setSystemVersion", "version": ")") + c.version + R"("})");
        EXPECT_EQ(own(QZGetAccountId()), c.id);
        EXPECT_EQ(own(QZGetAccountNickname()), "ann");
    }
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(LoginAccount, TheBooleanQueriesBySignInAndVersion) {
    struct Case {
        const char* version;
        bool signedIn;
        uint8_t loggedIn, underage, multiplayerRestricted;
    };
    const Case cases[] = {
        {"14.4.0", true, 1, 1, 1},  {"10.15.0", true, 1, 1, 1},
        {"10.14.6", true, 1, 1, 0},  // no restriction query before 10.15
        {"14.4.0", false, 0, 0, 0}, {"10.14.6", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.signedIn ? " signed in" : " signed out"));
        // The world marks the player as underage and restricted, so a 0 comes from the version or
        // the sign-out, not from the data.
        loadWorld(logintest::World(c.version));
        if (!c.signedIn) act(R"({"action": "signOut"})");
        EXPECT_EQ(QZIsLoggedIn(), c.loggedIn);
        EXPECT_EQ(QZIsUnderage(), c.underage);
        EXPECT_EQ(QZIsMultiplayerRestricted(), c.multiplayerRestricted);
    }
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(LoginAccount, SignedOutGivesNullTextsWhateverTheFlag) {
    initialise(true);
    act(R"({"action": "signOut"})");
    EXPECT_EQ(own(QZGetAccountId()), "<NULL>");
    EXPECT_EQ(own(QZGetAccountNickname()), "<NULL>");
    // 10.14.5 moves the query to the playerID, which must give null too when signed out.
    act(R"({"action": "setSystemVersion", "version": "10.14.5"})");
    EXPECT_EQ(own(QZGetAccountId()), "<NULL>");
}

TEST_F(LoginAccount, MissingIdsOrAliasOfASignedInPlayerGiveNull) {
    loadWorld(R"({"localPlayer": {"authenticated": true, "gamePlayerID": "A:_x", "teamPlayerID": null,
                                  "playerID": null, "alias": null}})");
    // The flag is off, so the null teamPlayerID is chosen; the gamePlayerID that is present does
    // not stand in for it.
    EXPECT_EQ(own(QZGetAccountId()), "<NULL>");
    EXPECT_EQ(own(QZGetAccountNickname()), "<NULL>");
    initialise(true);
    EXPECT_EQ(own(QZGetAccountId()), "A:_x");
}

}  // namespace
