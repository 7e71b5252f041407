#pragma once
// A small world and fixture for the leaderboard requests (submission, entry loads, previous
// occurrences, images): the game signed in, both modules initialised with the separator |, the
// leaderboards loaded, and the timeline cleared, so each test sees only its own request.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace qztest::requests {

// Ann is the local player. On high_score Bob leads, Ann and Cat tie for second and Dan follows;
// weekly_best is recurring with one previous occurrence.
inline constexpr const char* kLeaderboardWorld = R"({
  "now": "2024-03-06T12:00:00Z",
  "system": { "version": "14.4.0" },
  "localPlayer": { "authenticated": true, "signIn": "silent", "gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann",
                   "playerID": "G:ann", "alias": "ann", "displayName": "Ann" },
  "players": [
    { "gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob", "playerID": "G:bob", "alias": "bob", "displayName": "Bob" },
    { "gamePlayerID": "A:_cat", "teamPlayerID": "T:_cat", "playerID": "G:cat", "alias": "cat", "displayName": "Cat" },
    { "gamePlayerID": "A:_dan", "teamPlayerID": "T:_dan", "playerID": "G:dan", "alias": "dan", "displayName": "Dan" }
  ],
  "friends": ["A:_bob"],
  "leaderboards": [
    { "id": "high_score", "title": "High Score", "type": 0, "image": { "width": 4, "height": 2 },
      "entries": [
        { "player": "A:_bob", "score": 300, "context": 7, "date": "2024-03-01T10:00:00Z", "formattedScore": "300 pts" },
        { "player": "A:_ann", "score": 200, "context": 0, "date": "2024-03-02T10:00:00Z", "formattedScore": "200 pts" },
        { "player": "A:_cat", "score": 200, "context": 0, "date": "2024-03-03T10:00:00Z", "formattedScore": "200 pts" },
        { "player": "A:_dan", "score": -5, "context": 0, "date": "2024-03-04T10:00:00Z", "formattedScore": "-5 pts" } ] },
    { "id": "weekly_best", "title": "Weekly Best", "type": 1,
      "startDate": "2024-03-04T09:00:00.600Z", "nextStartDate": "2024-03-11T09:00:00.600Z", "duration": 604800,
      "image": null,
      "entries": [
        { "player": "A:_cat", "score": 40, "context": 1, "date": "2024-03-05T10:00:00Z", "formattedScore": "40" } ],
      "previousOccurrences": [
        { "startDate": "2024-02-26T09:00:00.600Z", "nextStartDate": "2024-03-04T09:00:00.600Z",
          "entries": [
            { "player": "A:_bob", "score": 90, "context": 2, "date": "2024-02-27T10:00:00Z", "formattedScore": "90" } ] } ] }
  ]
})";

inline const std::string kLB = "[GameCenterLeaderboard] [Native] ";

class LeaderboardRequestTest : public PluginTest {
  protected:
    const char* initialWorld() const override { return kLeaderboardWorld; }

    void SetUp() override {
        PluginTest::SetUp();
        SetDevelopmentBuild(1);
    }

    void setSystemVersion(const std::string& version) {
        act(R"({"action":"setSystemVersion","version":")" + version + R"("})");
    }

    // Signs the local player in through the local-player module, which registers it under its game
    // player ID.
    void signIn() {
        Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, "|");
        Unity_RegisterAuthenticateHandler();
        pump();
    }

    void initialiseLeaderboards() {
        Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "|");
    }

    // Leaves the module uninitialised with its channel registered, so refusals can be heard.
    void registerChannelOnly() {
        initialiseLeaderboards();
        Unity_DeinitialiseGameCenterLeaderboards();
        timeline();
    }

    // Loads every leaderboard and remembers the joins the game received.
    void loadLeaderboards() {
        Unity_LoadLeaderboards(1, nullptr);
        pump();
        for (const std::string& entry : timeline()) {
            const std::string prefix = "lb LoadLeaderboard(";
            if (entry.rfind(prefix, 0) == 0)
                m_joins.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
        }
    }

    // The usual start: signed in, module initialised, leaderboards loaded, timeline empty.
    void start() {
        signIn();
        initialiseLeaderboards();
        loadLeaderboards();
        timeline();
    }

    // The join the game received for the leaderboard with that ID.
    std::string join(const std::string& id) const {
        for (const std::string& each : m_joins) {
            if (each.rfind(id + "|", 0) == 0) return each;
        }
        ADD_FAILURE() << "no join for " << id;
        return {};
    }

    nlohmann::json snapshot() {
        char* text = QZSim_Snapshot();
        nlohmann::json parsed = nlohmann::json::parse(text);
        std::free(text);
        return parsed;
    }

    static std::string err(const std::string& message) { return logErrorLine(message); }
    static std::string err(const std::string& message, const platform::ErrorPtr& error) {
        return logErrorLine(message, error);
    }
    static std::string lb(const std::string& event, const std::string& payload) {
        return "lb " + event + "(" + payload + ")";
    }
    static std::string log(const std::string& line) { return "log " + kLB + line; }

    std::vector<std::string> m_joins;
};

// The error a failNext action with domain GKErrorDomain, code 3 and that description makes.
inline platform::ErrorPtr communicationsError(const std::string& description = "The network is down.") {
    return platform::makeError("GKErrorDomain", 3, {{platform::kLocalizedDescriptionKey, description}});
}

inline std::string failNext(const std::string& operation,
                            const std::string& description = "The network is down.") {
    return R"({"action":"failNext","operation":")" + operation +
           R"(","error":{"domain":"GKErrorDomain","code":3,"description":")" + description + R"("}})";
}

}  // namespace qztest::requests
