// Player names: the ids asked for, the payload of "OnLoadAccountPlayerNames" by system version and
// useGamePlayerID, failures, and delivery in completion order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "login_support.h"
#include "support/Timeline.h"

namespace {

// Drives name requests through the simulated platform and checks the text messages that come back.
// A request stays pending until pump or QZSim_RunPending completes it; the module then builds a
// payload of id|name records joined by commas and hands it to the callback registered in SetUp.
// The Timeline records that message, and reading the timeline also empties it, so each check sees
// just what happened since the one before.
class LoginPlayerNames : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        static const std::string world = logintest::World();
        return world.c_str();
    }
    void SetUp() override {
        qztest::PluginTest::SetUp();
        QZLoginCallback("Accounts", &qztest::Timeline::accountMessage);
    }

    void chooseGamePlayerID(bool useGamePlayerID) {
        QZLoginInitialise(0, useGamePlayerID ? 1 : 0);
        // Completes the verification request here, so that a later pump() returning 1 counts the
        // name request alone.
        pump();
        AuthenticationData* record = QZGetAuthenticationData();
        // Verification succeeds in the worlds used here, which leaves the key URL as the one text
        // to free. It is cleared because the record outlives this call.
        std::free(record->publicKeyUrl);
        record->publicKeyUrl = nullptr;
    }

    static std::string message(const std::string& payload) {
        return "account Accounts.OnLoadAccountPlayerNames(" + payload + ")";
    }
};

TEST_F(LoginPlayerNames, ThePayloadUsesTheAccountIdRules) {
    struct Case {
        const char* version;
        bool useGamePlayerID;
        const char* ids;
        const char* payload;
    };
    // The ids asked for and the ids sent back can differ: on 14.4.0 without the flag, A1 is looked
    // up as a gamePlayerID but reported as the teamPlayerID, giving TA1|Ann. On 10.14.5 both sides
    // use the playerID. The name is the displayName Ann, not the alias ann1.
    const Case cases[] = {
        {"14.4.0", true, "A1,B2", "A1|Ann,B2|Bob"},       {"14.4.0", false, "A1,B2", "TA1|Ann,TB2|Bob"},
        {"10.14.6", true, "A1,B2", "A1|Ann,B2|Bob"},      {"10.14.5", true, "PA1,PB2", "PA1|Ann,PB2|Bob"},
        {"10.14.5", false, "PA1,PB2", "PA1|Ann,PB2|Bob"}, {"14.4.0", true, "B2", "B2|Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.ids + (c.useGamePlayerID ? " game" : " team"));
        loadWorld(logintest::World(c.version));
        chooseGamePlayerID(c.useGamePlayerID);
        QZLoadAccountPlayerNames(c.ids);
        EXPECT_EQ(timeline(), std::vector<std::string>{}) << "nothing before the completion";
        EXPECT_EQ(pump(), 1);
        EXPECT_EQ(timeline(), std::vector<std::string>{message(c.payload)});
    }
}

TEST_F(LoginPlayerNames, FailuresAndEmptyRequestsSendOneEmptyMessage) {
    QZLoadAccountPlayerNames("");
    // An empty id list still goes to the platform, so its message arrives after a completion like
    // the others and not within the call.
    EXPECT_EQ(logintest::Snapshot()["pending"], nlohmann::json::array({"loadPlayersForIdentifiers"}));
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{message("")});

    QZLoadAccountPlayerNames(nullptr);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{message("")});

    // The failure is armed before the request it is meant for. The game sees the same empty
    // message as for an empty list and cannot tell the two apart.
    act(R"({"action": "failNext", "operation": "loadPlayersForIdentifiers",
            "error": {"domain": "GKErrorDomain", "code": 3, "description": "offline"}})");
    QZLoadAccountPlayerNames("A1,B2");
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{message("")})
        << "the error is neither examined nor logged";
}

TEST_F(LoginPlayerNames, MessagesGoOutInCompletionOrderToTheCurrentRegistration) {
    chooseGamePlayerID(true);
    QZLoadAccountPlayerNames("A1");
    QZLoadAccountPlayerNames("B2");
    // Index 1 is the B2 request. Once it has run, the A1 request is the one left, at index 0.
    ASSERT_TRUE(QZSim_RunPending(1));
    // The registration changes while A1 is still pending; its message goes to Renamed, so the
    // target is looked up at delivery and not when the request is made.
    QZLoginCallback("Renamed", &qztest::Timeline::accountMessage);
    ASSERT_TRUE(QZSim_RunPending(0));
    EXPECT_EQ(timeline(), (std::vector<std::string>{message("B2|Bob"),
                                                    "account Renamed.OnLoadAccountPlayerNames(A1|Ann)"}));

    // Without a callback the result is dropped.
    QZLoginCallback("Accounts", nullptr);
    QZLoadAccountPlayerNames("A1");
    // The request still runs and counts as completed; just the message is missing.
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
}

TEST_F(LoginPlayerNames, SeparatorsAndBackslashesInNamesAndIdsAreEscaped) {
    // Each player's gamePlayerID and displayName, and the record the payload carries for it.
    struct Case {
        const char* id;
        const char* name;
        const char* record;
    };
    const Case cases[] = {
        {"A1", "Smith, J | UK", R"(A1|Smith\, J \| UK)"},
        // A name made to look like a second record stays inside its own.
        {"B2", "x,T:_bob|y", R"(B2|x\,T:_bob\|y)"},
        {"C3", R"(back\slash\)", R"(C3|back\\slash\\)"},
        {"D4", R"(\,)", R"(D4|\\\,)"},
        {"E|5", "Zoë 山田", "E\\|5|Zoë 山田"},
        {R"(F\6)", "", R"(F\\6|)"},
        {"G7", "Plain Name", "G7|Plain Name"},
    };
    nlohmann::json players = nlohmann::json::array();
    std::string ids;
    std::string payload;
    for (const Case& c : cases) {
        // The T and P prefixes and the shared alias make a payload built from the wrong field
        // differ from the expected one.
        players.push_back({{"gamePlayerID", c.id},
                           {"teamPlayerID", std::string("T") + c.id},
                           {"playerID", std::string("P") + c.id},
                           {"alias", "a"},
                           {"displayName", c.name}});
        // The request joins the ids as they are, without escapes: E|5 and F\6 go out raw, and none
        // of the ids holds a comma that would split it.
        ids += (ids.empty() ? "" : ",") + std::string(c.id);
        payload += (payload.empty() ? "" : ",") + std::string(c.record);
    }
    // Replaces the other players alone, so the local player stays signed in and keeps the
    // verification data that chooseGamePlayerID relies on.
    nlohmann::json world = nlohmann::json::parse(logintest::World());
    world["players"] = players;
    loadWorld(world.dump());
    chooseGamePlayerID(true);
    QZLoadAccountPlayerNames(ids.c_str());
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(timeline(), std::vector<std::string>{message(payload)});

    // One at a time, so that each record shows on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QZLoadAccountPlayerNames(c.id);
        EXPECT_EQ(pump(), 1);
        EXPECT_EQ(timeline(), std::vector<std::string>{message(c.record)});
    }
}

}  // namespace
