#include "QZMacCore/ModuleState.h"

#include "QZMacCore/EntryBatches.h"
#include "QZMacCore/LocalPlayerListener.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCoreSim.h"

namespace qz {

void ResetAllModules() {
    // The leaderboard module first: its teardown hands players back to the registry.
    ResetLeaderboardState();
    ResetFriendsState();
    // Both release their needs of the local player's listener, which then goes itself.
    ResetMatchesState();
    ResetSavedGamesState();
    local_player_listener::Reset();
    ResetLocalPlayerState();
    ResetAccessPointState();
    ResetLoginState();
    ResetCloudState();
    ResetCoreState();
    ResetHostBridgeState();
    QZOutput::ResetState();
    request_errors::Reset();
    entry_batches::Reset();
    thread_guard::Reset();
}

}  // namespace qz

extern "C" void QZSim_ResetPlugin(void) {
    qz::ResetAllModules();
}
