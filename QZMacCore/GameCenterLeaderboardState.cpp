#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/RequestErrors.h"

namespace qz {

HostEventCallback m_unityGameCenterLeaderboardCallback = nullptr;
std::optional<std::string> m_gameCenterLeaderboardSeparator;
std::shared_ptr<GameCenterLeaderboard> m_gameCenterLeaderboard;
std::optional<LeaderboardCache> m_loadedLeaderboards;
std::optional<LeaderboardCache> m_loadedPreviousOccurrence;
std::optional<platform::ISO8601DateFormatter> m_leaderboardDateFormatter;
std::optional<PlayerIdentifierCache> m_loadEntriesForPlayerScopePlayerIdentifiers;
std::optional<PlayerIdentifierCache> m_loadEntriesForPlayersPlayerIdentifiers;
std::optional<PlayerIdentifierCache> m_previousLoadEntriesForPlayerScopePlayerIdentifiers;
std::optional<PlayerIdentifierCache> m_previousLoadEntriesForPlayersPlayerIdentifiers;
platform::ImagePtr m_lastLoadedImage;
int64_t m_lastLoadEntriesForPlayerScopeTotalPlayerCount = 0;

void SendLeaderboardEvent(const char* eventName, const std::string& payload) {
    request_errors::ObserveEvent(RequestChannel::Leaderboard, eventName, payload.c_str());
    SendEvent(m_unityGameCenterLeaderboardCallback, eventName, payload);
}

void SendLeaderboardEntryEvent(const char* eventName, const std::string& payload) {
    // The request-error observer acts on "SetHashCode" and on a "...Completed" event with "false"
    // alone; an entry's event is neither, and a load sends one per entry.
    SendEvent(m_unityGameCenterLeaderboardCallback, eventName, payload);
}

void ResetLeaderboardState() {
    // Load-time values only: the registry is reset on its own, so nothing is handed back to it here.
    m_unityGameCenterLeaderboardCallback = nullptr;
    m_gameCenterLeaderboardSeparator.reset();
    m_gameCenterLeaderboard.reset();
    m_loadedLeaderboards.reset();
    m_loadedPreviousOccurrence.reset();
    m_leaderboardDateFormatter.reset();
    m_loadEntriesForPlayerScopePlayerIdentifiers.reset();
    m_loadEntriesForPlayersPlayerIdentifiers.reset();
    m_previousLoadEntriesForPlayerScopePlayerIdentifiers.reset();
    m_previousLoadEntriesForPlayersPlayerIdentifiers.reset();
    m_lastLoadedImage.reset();
    m_lastLoadEntriesForPlayerScopeTotalPlayerCount = 0;
}

}  // namespace qz
