#pragma once
// The leaderboard module's internal interface: its state, the leaderboard properties join with its
// split, equality and finds, the entry properties joins, the player-identifier caches, and the older
// interface's score loaders. The exported functions are in include/QZMacCore.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QZMacCore.h"
#include "platform/GameKit.h"
#include "platform/ISO8601.h"

namespace qz {

// Entry properties joins a load registered, in order; may hold the same join twice.
using PlayerIdentifierList = std::vector<std::string>;
using PlayerIdentifierListPtr = std::shared_ptr<PlayerIdentifierList>;
// Leaderboard ID -> the list of the last successful load of one kind for that leaderboard.
using PlayerIdentifierCache = std::unordered_map<std::string, PlayerIdentifierListPtr>;
using LeaderboardCache = std::unordered_map<std::string, platform::LeaderboardPtr>;

using ScoresForPlayerScopeHandler =
    std::function<void(platform::ScorePtr localPlayerScore, std::optional<std::vector<platform::ScorePtr>> scores,
                       int64_t totalPlayerCount, platform::ErrorPtr error)>;
using ScoresForPlayersHandler =
    std::function<void(platform::ScorePtr localPlayerScore, std::optional<std::vector<platform::ScorePtr>> scores,
                       platform::ErrorPtr error)>;

class GameCenterLeaderboard {
public:
    // ---- identity and the leaderboard properties join ----

    static const platform::ISO8601DateFormatter& getDateFormatter();
    // The key of a leaderboard in the module's maps: baseLeaderboardID from macOS 11.0, identifier before.
    static std::optional<std::string> leaderboardID(const platform::LeaderboardPtr& leaderboard);

    static std::string leaderboardToPropertiesJoinToIdentifyLeaderboard(const platform::LeaderboardPtr& leaderboard);

    static void splitPropertiesJoinToIdentifyLeaderboard(const std::string& propertiesJoin,
                                                         std::optional<std::string>& baseLeaderboardID,
                                                         std::optional<std::string>& title, int64_t& type,
                                                         std::optional<std::string>& groupIdentifier,
                                                         platform::OptionalDate& startDate,
                                                         platform::OptionalDate& nextStartDate, double& duration);

    static bool isLeaderboardEqual(const platform::LeaderboardPtr& leaderboard,
                                   const std::optional<std::string>& baseLeaderboardIDToCompare,
                                   const std::optional<std::string>& titleToCompare, int64_t typeToCompare,
                                   const std::optional<std::string>& groupIdentifierToCompare,
                                   platform::OptionalDate startDateToCompare,
                                   platform::OptionalDate nextStartDateToCompare, double durationToCompare);

    static platform::LeaderboardPtr findLeaderboardEqual(bool& isPreviousOccurrence,
                                                         const std::optional<std::string>& baseLeaderboardID,
                                                         const std::optional<std::string>& titleToCompare,
                                                         int64_t typeToCompare,
                                                         const std::optional<std::string>& groupIdentifierToCompare,
                                                         platform::OptionalDate startDateToCompare,
                                                         platform::OptionalDate nextStartDateToCompare,
                                                         double durationToCompare);
    static platform::LeaderboardPtr findLeaderboardEqual(const std::string& propertiesJoin);
    static platform::LeaderboardPtr findLeaderboardEqual(bool& isPreviousOccurrence, const std::string& propertiesJoin);

    // ---- entry properties joins and player-identifier caches ----

    static std::string leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
        const platform::LeaderboardEntryPtr& entry, bool isLocalPlayer);
    static std::string scoreToPropertiesJoinToIdentifyLeaderboardEntry(const platform::ScorePtr& score,
                                                                        bool isLocalPlayer);
    // The list under leaderboardID, created empty and stored first if there is none; with no map, a
    // new list that is stored nowhere.
    static PlayerIdentifierListPtr tryGetOrNewCachedIdentifiers(std::optional<PlayerIdentifierCache>& cache,
                                                                const std::string& leaderboardID);
    static void removeCachedPlayerIdentifiers(const PlayerIdentifierListPtr& list);
    static void clearCachedPlayerIdentifiers(std::optional<PlayerIdentifierCache>& cache);

    // ---- older-interface score loaders (before macOS 11.0) ----

    static void loadScoresForPlayerScope(const platform::LocalPlayerPtr& localPlayer, const std::string& leaderboardID,
                                         int64_t playerScope, int64_t timeScope, platform::Range range,
                                         ScoresForPlayerScopeHandler completionHandler);
    static void loadScoresForPlayers(const platform::LocalPlayerPtr& localPlayer, const std::string& leaderboardID,
                                     const std::vector<platform::PlayerPtr>& players, int64_t timeScope,
                                     ScoresForPlayersHandler completionHandler);
};

// ---- module state (GameCenterLeaderboardState.cpp) ----

extern HostEventCallback m_unityGameCenterLeaderboardCallback;
extern std::optional<std::string> m_gameCenterLeaderboardSeparator;
// The initialised marker: present exactly while the module is initialised.
extern std::shared_ptr<GameCenterLeaderboard> m_gameCenterLeaderboard;
extern std::optional<LeaderboardCache> m_loadedLeaderboards;
extern std::optional<LeaderboardCache> m_loadedPreviousOccurrence;
extern std::optional<platform::ISO8601DateFormatter> m_leaderboardDateFormatter;
extern std::optional<PlayerIdentifierCache> m_loadEntriesForPlayerScopePlayerIdentifiers;
extern std::optional<PlayerIdentifierCache> m_loadEntriesForPlayersPlayerIdentifiers;
extern std::optional<PlayerIdentifierCache> m_previousLoadEntriesForPlayerScopePlayerIdentifiers;
extern std::optional<PlayerIdentifierCache> m_previousLoadEntriesForPlayersPlayerIdentifiers;
extern platform::ImagePtr m_lastLoadedImage;
extern int64_t m_lastLoadEntriesForPlayerScopeTotalPlayerCount;

// Sends an event on the leaderboard channel as it is at this moment.
void SendLeaderboardEvent(const char* eventName, const std::string& payload);
// The same for an entry's event (LoadEntryForPlayerScope, LoadEntryForPlayers), which the
// request-error observer has nothing to do with.
void SendLeaderboardEntryEvent(const char* eventName, const std::string& payload);

}  // namespace qz
