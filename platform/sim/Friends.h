#pragma once
// The friends facts of a world: reading them, the actions on them and their part of the snapshot.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/sim/World.h"

namespace platform::sim {

// The world file's "friendsAuthorization", "recentPlayers" and "challengeableFriends" (read after
// "players" and "friends").
void readFriendsFacts(World& world, const nlohmann::ordered_json& root);

// answerFriendsPrompt, setFriendsAuthorization and setFriends; false for another action's name.
bool performFriendsAction(World& world, const std::string& name, const nlohmann::ordered_json& action);

// Answers a load of players through the world's queue: the players, or the error alone.
void answerPlayers(World& world, const std::string& operation, PlayersHandler completionHandler,
                   std::vector<PlayerPtr> players, ErrorPtr error);

// "friendsAuthorization", "recentPlayers" and "challengeableFriends" of the snapshot.
void addFriendsSnapshot(const World& world, nlohmann::ordered_json& out);

}  // namespace platform::sim
