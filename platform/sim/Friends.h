#pragma once
// The friends facts of a world: reading them, the actions on them and their part of the snapshot.

#include <nlohmann/json.hpp>
#include <string>

#include "platform/sim/World.h"

namespace platform::sim {

// The world file's "friendsAuthorization", "recentPlayers" and "challengeableFriends" (read after
// "players" and "friends").
void readFriendsFacts(World& world, const nlohmann::ordered_json& root);

// answerFriendsPrompt, setFriendsAuthorization and setFriends; false for another action's name.
bool performFriendsAction(World& world, const std::string& name, const nlohmann::ordered_json& action);

// "friendsAuthorization", "recentPlayers" and "challengeableFriends" of the snapshot.
void addFriendsSnapshot(const World& world, nlohmann::ordered_json& out);

}  // namespace platform::sim
