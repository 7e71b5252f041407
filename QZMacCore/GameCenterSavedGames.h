#pragma once
// The saved-games module's internal interface: the events of the local player's listener that reach
// it (LocalPlayerListener.cpp) and the join that names a version.

#include <string>
#include <vector>

#include "platform/GameKit.h"

namespace qz {

// name, separator, device name, separator, modification date (RFC 3339, milliseconds when it has a
// fraction); absent values as "(null)". The game hands it back whole to name that version.
std::string savedGameToSavedGameJoin(const platform::SavedGamePtr& savedGame);

void SavedGamesDidModify(const platform::SavedGamePtr& savedGame);
void SavedGamesHaveConflict(const std::vector<platform::SavedGamePtr>& savedGames);

}  // namespace qz
