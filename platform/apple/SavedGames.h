#pragma once
// Saved games on a Mac (SavedGames.mm): the local player's saved-game calls and its listener
// registration, which the local player's interface object (GameKitPlayers.mm) hands over.

#import <GameKit/GameKit.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/GameKit.h"

namespace platform::apple {

// GameKit's bytes lent to the modules as they are, kept alive by the interface object (saved-game
// loads, match data).
DataPtr lendData(NSData* _Nonnull data);
// The interface's bytes as NSData that reads them in place and holds them until it goes (saves,
// match sends): no copy.
NSData* _Nonnull toNSData(DataPtr data);

void fetchSavedGames(GKLocalPlayer* _Nonnull player, SavedGamesHandler completionHandler);
void saveGameData(GKLocalPlayer* _Nonnull player, DataPtr data, const std::string& name,
                  SavedGameHandler completionHandler);
void deleteSavedGamesWithName(GKLocalPlayer* _Nonnull player, const std::string& name,
                              std::function<void(ErrorPtr error)> completionHandler);
void resolveConflictingSavedGames(GKLocalPlayer* _Nonnull player, const std::vector<SavedGamePtr>& conflictingSavedGames,
                                  DataPtr data, SavedGamesHandler completionHandler);
void registerListener(GKLocalPlayer* _Nonnull player, std::weak_ptr<LocalPlayerListener> listener);
void unregisterListener(GKLocalPlayer* _Nonnull player, const LocalPlayerListener* _Nullable listener);

}  // namespace platform::apple
