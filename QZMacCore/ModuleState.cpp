#include "QZMacCore/ModuleState.h"

#include "QZMacCore/EntryBatches.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCoreSim.h"

namespace qz {

void ResetAllModules() {
    // The leaderboard module first: its teardown hands players back to the registry.
    ResetLeaderboardState();
    ResetFriendsState();
    // Before saved games: both release the local player's listener, which saved games then resets.
    ResetMatchesState();
    ResetSavedGamesState();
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
