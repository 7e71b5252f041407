#pragma once
// Shared pieces of the login and achievements tests: a signed-in world with identity-verification
// data and other players, and readers for the simulated platform's snapshot.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "support/Timeline.h"

namespace logintest {

// signature "AQID/w==" is 01 02 03 ff, salt "qrvM" is aa bb cc.
inline constexpr const char* kPublicKeyURL = "https://static.gc.apple.com/public-key/gc-prod-10.cer";
inline constexpr uint64_t kTimestamp = 1709726400123ULL;

inline std::string World(const std::string& version = "14.4.0", const std::string& salt = "qrvM") {
    return R"({"system": {"version": ")" + version + R"("},
      "localPlayer": {"authenticated": true, "gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann",
                      "playerID": "G:ann", "alias": "ann", "displayName": "Ann", "underage": true,
                      "multiplayerGamingRestricted": true,
                      "identityVerification": {"publicKeyURL": ")" +
           std::string(kPublicKeyURL) + R"(", "signature": "AQID/w==", "salt": ")" + salt +
           R"(", "timestamp": )" + std::to_string(kTimestamp) + R"(}},
      "players": [{"gamePlayerID": "A1", "teamPlayerID": "TA1", "playerID": "PA1", "alias": "ann1",
                   "displayName": "Ann"},
                  {"gamePlayerID": "B2", "teamPlayerID": "TB2", "playerID": "PB2", "alias": "bob2",
                   "displayName": "Bob"}],
      "achievements": ["first_win", "all_levels"]})";
}

inline nlohmann::json Snapshot() {
    char* text = QZSim_Snapshot();
    nlohmann::json json = nlohmann::json::parse(text);
    std::free(text);
    return json;
}

inline std::vector<std::string> PendingOperations() {
    const nlohmann::json snapshot = Snapshot();
    std::vector<std::string> names;
    for (const auto& each : snapshot["pending"]) names.push_back(each.get<std::string>());
    return names;
}

inline std::vector<uint8_t> Bytes(const uint8_t* data, int32_t length) {
    return data == nullptr || length <= 0 ? std::vector<uint8_t>{}
                                          : std::vector<uint8_t>(data, data + length);
}

// What a game does with one of the record's two texts once it has read it: it is the game's to free.
inline std::string TakeText(char* text) {
    std::string value = text ? std::string(text) : std::string("<NULL>");
    std::free(text);
    return value;
}

}  // namespace logintest
