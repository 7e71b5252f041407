#pragma once
// Shared pieces of the local-player and registry tests: a development build (so every line shows), the
// module's log texts, and players of the simulated world as platform objects.

#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCoreSim.h"
#include "platform/Platform.h"
#include "platform/sim/Sim.h"
#include "support/Timeline.h"

namespace qztest {

// Not signed in until the handler is installed; the sign-in then finishes without the game's help.
inline constexpr const char* kSilentSignInWorld =
    R"({"localPlayer": {"authenticated": false, "signIn": "silent", "gamePlayerID": "A:_ann",
        "teamPlayerID": "T:_ann", "playerID": "G:ann", "alias": "ann", "displayName": "Ann",
        "underage": false, "multiplayerGamingRestricted": false, "personalizedCommunicationRestricted": false,
        "photo": {"width": 64, "height": 32}},
      "players": [{"gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob", "playerID": "G:bob", "alias": "bob",
                   "displayName": "Bob", "photo": {"width": 16, "height": 8}},
                  {"gamePlayerID": "A:_cat", "teamPlayerID": "T:_cat", "playerID": "G:cat", "alias": "cat",
                   "displayName": "Cat|Kit", "photo": null}]})";

class LocalPlayerTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        SetDevelopmentBuild(1);
    }
    const char* initialWorld() const override { return kSilentSignInWorld; }

    static std::string tag(const std::string& sentence) {
        return "[GameCenterLocalPlayer] [Native] " + sentence;
    }
    // A LogError: line of this module, as the platform log shows it in a development build.
    static std::string error(const std::string& sentence) { return logErrorLine(tag(sentence)); }
    // A Log: line of this module.
    static std::string line(const std::string& sentence) { return "log " + tag(sentence); }
    static std::string notInitialised(const std::string& function) {
        return error(function + " - GameCenterLocalPlayer is not initialised yet.");
    }

    void initialise(const char* separator = "|") {
        Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, separator);
    }
    // Initialises, registers the handler and lets the silent sign-in finish; the timeline is then empty.
    void signedIn() {
        initialise();
        Unity_RegisterAuthenticateHandler();
        pump();
        ASSERT_EQ(1, Unity_Authenticated());
        timeline();
    }

    // The world's player object with that id: the object Game Center hands out for that player.
    static platform::PlayerPtr worldPlayer(const std::string& gamePlayerID) {
        platform::PlayerPtr player = platform::sim::world().findPlayer(gamePlayerID);
        EXPECT_TRUE(player) << gamePlayerID;
        return player;
    }
    static platform::PlayerPtr localPlayerObject() { return platform::current().localPlayer(); }

    void changePlayer(const std::string& gamePlayerID) {
        act(R"({"action": "changePlayer", "player": ")" + gamePlayerID + R"("})");
    }
    void setSystemVersion(const std::string& version) {
        act(R"({"action": "setSystemVersion", "version": ")" + version + R"("})");
    }
};

}  // namespace qztest
