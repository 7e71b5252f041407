#pragma once
// Achievements beyond reporting, as requests of the local-player channel: the player's progress, the
// game's descriptions with their images and placeholders, and the reset.

#include <string>
#include <string_view>

namespace qz {

// Appends a text field of an achievement join: every '\' and every occurrence of the separator's
// first character comes with a '\' before it, so the game can split the join however the text reads.
void AppendEscapedJoinField(std::string& out, std::string_view text, std::string_view separator);

// The local-player module's deinitialise: the loaded descriptions and the last image go.
void DropAchievementsModuleState();
// Load-time state.
void ResetAchievementsState();

}  // namespace qz
