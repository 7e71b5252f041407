#pragma once
// Every module can return to the values it has when the library has just been loaded. Each module
// defines its function; ResetAllModules calls them all (tests and QZSim_ResetPlugin use it).

namespace qz {

void ResetHostBridgeState();   // CoreUtilities: the two message channels
void ResetCoreState();         // QZMacCore: core queries
void ResetCloudState();        // QZCloud
void ResetLoginState();        // QZLogin: record, busy flag, account id choice, achievements presenter
void ResetLocalPlayerState();  // GameCenterLocalPlayer: module and player registry
void ResetLeaderboardState();  // GameCenterLeaderboard
void ResetAccessPointState();  // GameCenterAccessPoint: dashboard presenter and flag
void ResetFriendsState();      // GameCenterFriends: the identifiers of the players each list registered
void ResetSavedGamesState();
void ResetMatchesState();      // GameCenterMatches: module, match in progress, accepted invitation   // GameCenterSavedGames: module, cache and the local player's listener

void ResetAllModules();

}  // namespace qz
