// Entry loading: a range of a scope's ranks, or the entries of chosen players, of a loaded leaderboard
// or loaded previous occurrence. Every entry reaches the game as its entry properties join, and its
// player is registered under that join in place of the players of the previous load of that kind.
// Before macOS 11.0 two score queries of the older interface stand in for the entry interface.

#include "QZMacCore/GameCenterLeaderboardEntries.h"

#include <functional>
#include <string>
#include <utility>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace qz {

namespace {

bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr localPlayer = platform::current().localPlayer();
    return localPlayer && localPlayer->isAuthenticated();
}

// ---- what differs between entries (11.0 on) and score objects (before) ----

std::optional<std::string> FormattedScore(const platform::LeaderboardEntry& entry) {
    return entry.formattedScore();
}
std::optional<std::string> FormattedScore(const platform::Score& score) {
    return score.formattedValue();
}

std::string EntryJoin(const platform::LeaderboardEntryPtr& entry, bool isLocalPlayer) {
    return GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(entry,
                                                                                             isLocalPlayer);
}
std::string EntryJoin(const platform::ScorePtr& score, bool isLocalPlayer) {
    return GameCenterLeaderboard::scoreToPropertiesJoinToIdentifyLeaderboardEntry(score, isLocalPlayer);
}

// ---- the four completion variants: their events and their lines ----

struct PlayerScopeEntries {
    using Item = platform::LeaderboardEntry;
    static constexpr bool kIsPlayerScope = true;
    static constexpr bool kIsMacOS11Interface = true;
    static constexpr const char* kLocalEntryEvent = "LoadLocalEntryForPlayerScope";
    static constexpr const char* kEntryEvent = "LoadEntryForPlayerScope";
    static constexpr const char* kCompletedEvent = "LoadEntriesForPlayerScopeCompleted";

    static void logError(const platform::ErrorPtr& error) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Operation finished with an error.",
            error);
    }
    static void logLocal(const Item& e) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - localPlayerEntry.context:%lu "
            "localPlayerEntry.date:%@ localPlayerEntry.formattedScore:%@ localPlayerEntry.rank:%ld "
            "localPlayerEntry.score:%ld.",
            e.context(), platform::dateDescription(e.date()), e.formattedScore(), e.rank(), e.score());
    }
    static void logEntry(const Item& e) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - leaderboardEntry.context:%lu "
            "leaderboardEntry.date:%@ leaderboardEntry.formattedScore:%@ leaderboardEntry.rank:%ld "
            "leaderboardEntry.score:%ld.",
            e.context(), platform::dateDescription(e.date()), e.formattedScore(), e.rank(), e.score());
    }
    static void logPlayer(const std::optional<std::string>& gamePlayerID,
                          const std::optional<std::string>& name) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - player.gamePlayerID:%@ "
            "player.displayName:%@.",
            gamePlayerID, name);
    }
    static void logClosing(uint64_t entryCount, uint64_t, const std::optional<std::string>& leaderboardID) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Entries %lu loaded for leaderboard "
            "%@.",
            entryCount, leaderboardID);
    }
};

struct PlayerScopeScores {
    using Item = platform::Score;
    static constexpr bool kIsPlayerScope = true;
    static constexpr bool kIsMacOS11Interface = false;
    static constexpr const char* kLocalEntryEvent = "LoadLocalEntryForPlayerScope";
    static constexpr const char* kEntryEvent = "LoadEntryForPlayerScope";
    static constexpr const char* kCompletedEvent = "LoadEntriesForPlayerScopeCompleted";

    static void logError(const platform::ErrorPtr& error) { PlayerScopeEntries::logError(error); }
    static void logLocal(const Item& s) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - localScore.context:%lu "
            "localScore.date:%@ localScore.formattedValue:%@ localScore.rank:%ld localScore.value:%ld.",
            s.context(), platform::dateDescription(s.date()), s.formattedValue(), s.rank(), s.value());
    }
    static void logEntry(const Item& s) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - score.context:%lu "
            "score.date:%@ "
            "score.formattedValue:%@ score.rank:%ld score.value:%ld.",
            s.context(), platform::dateDescription(s.date()), s.formattedValue(), s.rank(), s.value());
    }
    static void logPlayer(const std::optional<std::string>& gamePlayerID,
                          const std::optional<std::string>& name) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - player.gamePlayerID:%@ "
            "player.displayName:%@.",
            gamePlayerID, name);
    }
    static void logClosing(uint64_t entryCount, uint64_t, const std::optional<std::string>& leaderboardID) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - Scores %lu loaded for "
            "leaderboard %@.",
            entryCount, leaderboardID);
    }
};

struct PlayersEntries {
    using Item = platform::LeaderboardEntry;
    static constexpr bool kIsPlayerScope = false;
    static constexpr bool kIsMacOS11Interface = true;
    static constexpr const char* kLocalEntryEvent = "LoadLocalEntryForPlayers";
    static constexpr const char* kEntryEvent = "LoadEntryForPlayers";
    static constexpr const char* kCompletedEvent = "LoadEntriesForPlayersCompleted";

    static void logError(const platform::ErrorPtr& error) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - Operation finished with an error.",
            error);
    }
    static void logLocal(const Item& e) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - localPlayerEntry.context:%lu "
            "localPlayerEntry.date:%@ localPlayerEntry.formattedScore:%@ localPlayerEntry.rank:%ld "
            "localPlayerEntry.score:%ld.",
            e.context(), platform::dateDescription(e.date()), e.formattedScore(), e.rank(), e.score());
    }
    static void logEntry(const Item& e) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - leaderboardEntry.context:%lu "
            "leaderboardEntry.date:%@ leaderboardEntry.formattedScore:%@ leaderboardEntry.rank:%ld "
            "leaderboardEntry.score:%ld.",
            e.context(), platform::dateDescription(e.date()), e.formattedScore(), e.rank(), e.score());
    }
    static void logPlayer(const std::optional<std::string>& gamePlayerID,
                          const std::optional<std::string>& name) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - player.gamePlayerID:%@ "
            "player.displayName:%@.",
            gamePlayerID, name);
    }
    static void logClosing(uint64_t entryCount, uint64_t playerCount,
                           const std::optional<std::string>& leaderboardID) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - Entries %lu loaded of players %lu for "
            "leaderboard %@.",
            entryCount, playerCount, leaderboardID);
    }
};

struct PlayersScores {
    using Item = platform::Score;
    static constexpr bool kIsPlayerScope = false;
    static constexpr bool kIsMacOS11Interface = false;
    static constexpr const char* kLocalEntryEvent = "LoadLocalEntryForPlayers";
    static constexpr const char* kEntryEvent = "LoadEntryForPlayers";
    static constexpr const char* kCompletedEvent = "LoadEntriesForPlayersCompleted";

    static void logError(const platform::ErrorPtr& error) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] loadScoresForPlayers - Operation finished with an error.",
            error);
    }
    static void logLocal(const Item& s) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresForPlayers - localScore.context:%lu "
            "localScore.date:%@ "
            "localScore.formattedValue:%@ localScore.rank:%ld localScore.value:%ld.",
            s.context(), platform::dateDescription(s.date()), s.formattedValue(), s.rank(), s.value());
    }
    static void logEntry(const Item& s) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresForPlayers - score.context:%lu score.date:%@ "
            "score.formattedValue:%@ score.rank:%ld score.value:%ld.",
            s.context(), platform::dateDescription(s.date()), s.formattedValue(), s.rank(), s.value());
    }
    static void logPlayer(const std::optional<std::string>& gamePlayerID,
                          const std::optional<std::string>& name) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresForPlayers - player.gamePlayerID:%@ "
            "player.displayName:%@.",
            gamePlayerID, name);
    }
    static void logClosing(uint64_t entryCount, uint64_t playerCount,
                           const std::optional<std::string>& leaderboardID) {
        QZOutput::Log(
            "[GameCenterLeaderboard] [Native] loadScoresForPlayers - Scores %lu loaded of players %lu for "
            "leaderboard "
            "%@.",
            entryCount, playerCount, leaderboardID);
    }
};

std::optional<PlayerIdentifierCache>& CacheFor(bool isPlayerScope, bool isPreviousOccurrence) {
    if (isPlayerScope) {
        return isPreviousOccurrence ? m_previousLoadEntriesForPlayerScopePlayerIdentifiers
                                    : m_loadEntriesForPlayerScopePlayerIdentifiers;
    }
    return isPreviousOccurrence ? m_previousLoadEntriesForPlayersPlayerIdentifiers
                                : m_loadEntriesForPlayersPlayerIdentifiers;
}

template <class Variant>
void ProcessCompletion(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                       bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                       const std::shared_ptr<typename Variant::Item>& localPlayerItem,
                       const std::optional<std::vector<std::shared_ptr<typename Variant::Item>>>& items,
                       int64_t totalPlayerCount, const platform::ErrorPtr& error) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    if (error) {
        // A failed load changes nothing: the last successful load's count and players stay.
        Variant::logError(error);
        SendLeaderboardEvent(Variant::kCompletedEvent, "false");
        return;
    }
    if constexpr (Variant::kIsPlayerScope) m_lastLoadEntriesForPlayerScopeTotalPlayerCount = totalPlayerCount;

    // Only a local entry with a formatted score counts; its rank flags the entries it ties with.
    // It is sent but not registered: the local player is registered under its game player ID.
    int64_t localRank = 0;
    if (localPlayerItem && FormattedScore(*localPlayerItem)) {
        if (QZOutput::IsDevelopmentBuild()) Variant::logLocal(*localPlayerItem);
        localRank = localPlayerItem->rank();
        SendLeaderboardEvent(Variant::kLocalEntryEvent, EntryJoin(localPlayerItem, true));
    }

    const std::optional<std::string> leaderboardID =
        !leaderboard
            ? std::nullopt
            : (Variant::kIsMacOS11Interface ? leaderboard->baseLeaderboardID() : leaderboard->identifier());
    PlayerIdentifierListPtr cachedIdentifiers = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(
        CacheFor(Variant::kIsPlayerScope, isPreviousOccurrence), leaderboardID.value_or(std::string()));
    GameCenterLeaderboard::removeCachedPlayerIdentifiers(cachedIdentifiers);

    if (items) {
        if (cachedIdentifiers) cachedIdentifiers->reserve(items->size());
        for (const auto& item : *items) {
            if (!item) continue;
            platform::PlayerPtr player = item->player();
            if (QZOutput::IsDevelopmentBuild()) {
                Variant::logEntry(*item);
                std::optional<std::string> gamePlayerID;
                std::optional<std::string> displayName;
                if (player) {
                    gamePlayerID = Variant::kIsMacOS11Interface
                                       ? player->gamePlayerID()
                                       : GameCenterLocalPlayer::getGamePlayerID(player);
                    displayName = player->displayName();
                }
                Variant::logPlayer(gamePlayerID, displayName);
            }
            const bool isLocalPlayer = localRank != 0 && item->rank() == localRank;
            const std::optional<std::string> join = EntryJoin(item, isLocalPlayer);
            if (cachedIdentifiers) cachedIdentifiers->push_back(*join);
            GameCenterLocalPlayer::addPlayer(player, join);
            SendLeaderboardEvent(Variant::kEntryEvent, *join);
        }
    }

    if (QZOutput::IsDevelopmentBuild()) {
        Variant::logClosing(items ? items->size() : 0, requestedPlayerCount, leaderboardID);
    }
    SendLeaderboardEvent(Variant::kCompletedEvent, "true");
}

// The older loaders' stand-in answer when the platform makes no query object: the request still ends,
// with "false", instead of leaving the game waiting for a completion that never comes.
platform::ErrorPtr NoQueryError() {
    return platform::makeError(
        "QZMacCoreErrorDomain", -1,
        {{platform::kLocalizedDescriptionKey, "The platform gave no leaderboard query."}});
}

// The first query of both older loaders: the local player's own score, when exactly one came back.
void LoadLocalPlayerScore(
    const platform::LocalPlayerPtr& localPlayer, const std::string& leaderboardID, int64_t timeScope,
    std::function<void(platform::ScorePtr localPlayerScore, platform::ErrorPtr error)> then) {
    platform::LeaderboardQueryPtr query =
        platform::current().newLeaderboardQueryWithPlayers({platform::PlayerPtr(localPlayer)});
    if (!query) return then(nullptr, NoQueryError());
    query->setTimeScope(timeScope);
    query->setIdentifier(leaderboardID);
    // Each handler keeps its query alive until it has run, then lets it go.
    query->loadScores([query, then = std::move(then)](std::optional<std::vector<platform::ScorePtr>> scores,
                                                      platform::ErrorPtr error) mutable {
        const platform::LeaderboardQueryPtr finished = std::move(query);
        if (error) return then(nullptr, std::move(error));
        then(LocalPlayerScoreOf(scores), nullptr);
    });
}

// Fields of an entry properties join.
constexpr size_t kEntryJoinFieldCount = 6;

constexpr const char* kLoadEntriesForPlayerScopeCompleted = "LoadEntriesForPlayerScopeCompleted";
constexpr const char* kLoadEntriesForPlayersCompleted = "LoadEntriesForPlayersCompleted";

void LoadEntriesForPlayerScope(int32_t hashCode, int64_t playerScope, int64_t timeScope,
                               uint64_t rangeLocation, uint64_t rangeLength,
                               const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    SendLeaderboardEvent("LoadEntriesForPlayerScopeStarted", "");
    auto fail = [] { SendLeaderboardEvent(kLoadEntriesForPlayerScopeCompleted, "false"); };

    if (!m_gameCenterLeaderboard) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - GameCenterLeaderboard is not "
            "initialised yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player is not authenticated "
            "to GC.");
        return fail();
    }
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - "
            "propertiesJoinToIdentifyLeaderboard "
            "is nil.");
        return fail();
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    bool isPreviousOccurrence = false;
    platform::LeaderboardPtr leaderboard =
        GameCenterLeaderboard::findLeaderboardEqual(isPreviousOccurrence, propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Leaderboard not found with "
            "propertiesJoinToIdentifyLeaderboard:%@.",
            propertiesJoin);
        return fail();
    }
    const platform::Range range{rangeLocation, rangeLength};

    if (IsMacOS11OrLater()) {
        leaderboard->loadEntriesForPlayerScope(
            playerScope, timeScope, range,
            [hashCode, leaderboard, isPreviousOccurrence](
                platform::LeaderboardEntryPtr localPlayerEntry,
                std::optional<std::vector<platform::LeaderboardEntryPtr>> entries, int64_t totalPlayerCount,
                platform::ErrorPtr error) {
                LoadEntriesForPlayerScopeCompleted(hashCode, leaderboard, isPreviousOccurrence,
                                                   localPlayerEntry, entries, totalPlayerCount, error);
            });
        return;
    }
    GameCenterLeaderboard::loadScoresForPlayerScope(
        platform::current().localPlayer(), leaderboard->identifier().value_or(std::string()), playerScope,
        timeScope, range,
        [hashCode, leaderboard, isPreviousOccurrence](platform::ScorePtr localPlayerScore,
                                                      std::optional<std::vector<platform::ScorePtr>> scores,
                                                      int64_t totalPlayerCount, platform::ErrorPtr error) {
            LoadScoresForPlayerScopeCompleted(hashCode, leaderboard, isPreviousOccurrence, localPlayerScore,
                                              scores, totalPlayerCount, error);
        });
}

void LoadEntriesForPlayers(int32_t hashCode, const char* identifiersJoin, int64_t timeScope,
                           const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    SendLeaderboardEvent("LoadEntriesForPlayersStarted", "");
    auto fail = [] { SendLeaderboardEvent(kLoadEntriesForPlayersCompleted, "false"); };

    // The lines of this request name the player-scope operation, as the game's scripts expect them.
    if (!m_gameCenterLeaderboard) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - GameCenterLeaderboard is not "
            "initialised yet.");
        return fail();
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player is not authenticated "
            "to GC.");
        return fail();
    }
    if (identifiersJoin == nullptr) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - identifiersJoin is nil.");
        return fail();
    }
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - "
            "propertiesJoinToIdentifyLeaderboard "
            "is nil.");
        return fail();
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    bool isPreviousOccurrence = false;
    platform::LeaderboardPtr leaderboard =
        GameCenterLeaderboard::findLeaderboardEqual(isPreviousOccurrence, propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Leaderboard not found with "
            "propertiesJoinToIdentifyLeaderboard:%@.",
            propertiesJoin);
        return fail();
    }
    std::vector<platform::PlayerPtr> players;
    const std::string separator = m_gameCenterLeaderboardSeparator.value_or(std::string());
    const std::vector<std::string> pieces = Split(NSStringFromUnityString(identifiersJoin), separator);
    for (size_t at = 0; at < pieces.size();) {
        size_t taken = 1;
        platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(pieces[at]);
        // An entry's player is registered under its entry properties join, whose six fields the
        // same separator joins: a piece that names no player may start such a join.
        if (!player && !separator.empty() && at + kEntryJoinFieldCount <= pieces.size()) {
            std::string entryJoin = pieces[at];
            for (size_t field = 1; field < kEntryJoinFieldCount; ++field) {
                entryJoin += separator;
                entryJoin += pieces[at + field];
            }
            player = GameCenterLocalPlayer::findPlayer(entryJoin);
            if (player) taken = kEntryJoinFieldCount;
        }
        if (!player) {
            QZOutput::LogError(
                "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player not found with "
                "identifier:%@.",
                pieces[at]);
            return fail();
        }
        players.push_back(std::move(player));
        at += taken;
    }
    const uint64_t requestedPlayerCount = players.size();

    if (IsMacOS11OrLater()) {
        leaderboard->loadEntriesForPlayers(
            players, timeScope,
            [hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount](
                platform::LeaderboardEntryPtr localPlayerEntry,
                std::optional<std::vector<platform::LeaderboardEntryPtr>> entries, platform::ErrorPtr error) {
                LoadEntriesForPlayersCompleted(hashCode, leaderboard, isPreviousOccurrence,
                                               requestedPlayerCount, localPlayerEntry, entries, error);
            });
        return;
    }
    GameCenterLeaderboard::loadScoresForPlayers(
        platform::current().localPlayer(), leaderboard->identifier().value_or(std::string()), players,
        timeScope,
        [hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount](
            platform::ScorePtr localPlayerScore, std::optional<std::vector<platform::ScorePtr>> scores,
            platform::ErrorPtr error) {
            LoadScoresForPlayersCompleted(hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount,
                                          localPlayerScore, scores, error);
        });
}

int64_t GetLastLoadEntriesForPlayerScopeTotalPlayerCount() {
    if (!m_gameCenterLeaderboard) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount - "
            "GameCenterLeaderboard is not initialised yet.");
        return -1;
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount - "
            "Player is not "
            "authenticated to GC.");
        return -1;
    }
    return m_lastLoadEntriesForPlayerScopeTotalPlayerCount;
}

}  // namespace

void LoadEntriesForPlayerScopeCompleted(
    int32_t hashCode, const platform::LeaderboardPtr& leaderboard, bool isPreviousOccurrence,
    const platform::LeaderboardEntryPtr& localPlayerEntry,
    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries, int64_t totalPlayerCount,
    const platform::ErrorPtr& error) {
    ProcessCompletion<PlayerScopeEntries>(hashCode, leaderboard, isPreviousOccurrence, 0, localPlayerEntry,
                                          entries, totalPlayerCount, error);
}

void LoadScoresForPlayerScopeCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                       bool isPreviousOccurrence, const platform::ScorePtr& localPlayerScore,
                                       const std::optional<std::vector<platform::ScorePtr>>& scores,
                                       int64_t totalPlayerCount, const platform::ErrorPtr& error) {
    ProcessCompletion<PlayerScopeScores>(hashCode, leaderboard, isPreviousOccurrence, 0, localPlayerScore,
                                         scores, totalPlayerCount, error);
}

void LoadEntriesForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                    bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                    const platform::LeaderboardEntryPtr& localPlayerEntry,
                                    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries,
                                    const platform::ErrorPtr& error) {
    ProcessCompletion<PlayersEntries>(hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount,
                                      localPlayerEntry, entries, 0, error);
}

void LoadScoresForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                   bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                   const platform::ScorePtr& localPlayerScore,
                                   const std::optional<std::vector<platform::ScorePtr>>& scores,
                                   const platform::ErrorPtr& error) {
    ProcessCompletion<PlayersScores>(hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount,
                                     localPlayerScore, scores, 0, error);
}

// ---- the older interface's score loaders: two queries, the local player's score first ----

platform::ScorePtr LocalPlayerScoreOf(const std::optional<std::vector<platform::ScorePtr>>& scores) {
    return scores && scores->size() == 1 ? scores->front() : nullptr;
}

void GameCenterLeaderboard::loadScoresForPlayerScope(const platform::LocalPlayerPtr& localPlayer,
                                                     const std::string& leaderboardID, int64_t playerScope,
                                                     int64_t timeScope, platform::Range range,
                                                     ScoresForPlayerScopeHandler completionHandler) {
    LoadLocalPlayerScore(
        localPlayer, leaderboardID, timeScope,
        [leaderboardID, playerScope, timeScope, range, completionHandler = std::move(completionHandler)](
            platform::ScorePtr localPlayerScore, platform::ErrorPtr error) {
            if (error) return completionHandler(nullptr, std::nullopt, 0, std::move(error));
            platform::LeaderboardQueryPtr query = platform::current().newLeaderboardQuery();
            if (!query)
                return completionHandler(std::move(localPlayerScore), std::nullopt, 0, NoQueryError());
            query->setPlayerScope(playerScope);
            query->setTimeScope(timeScope);
            query->setIdentifier(leaderboardID);
            query->setRange(range);
            query->loadScores(
                [query, localPlayerScore, completionHandler](
                    std::optional<std::vector<platform::ScorePtr>> scores, platform::ErrorPtr error) mutable {
                    const platform::LeaderboardQueryPtr finished = std::move(query);
                    if (error) return completionHandler(localPlayerScore, std::nullopt, 0, std::move(error));
                    completionHandler(localPlayerScore, std::move(scores),
                                      static_cast<int64_t>(finished->maxRange()), nullptr);
                });
        });
}

void GameCenterLeaderboard::loadScoresForPlayers(const platform::LocalPlayerPtr& localPlayer,
                                                 const std::string& leaderboardID,
                                                 const std::vector<platform::PlayerPtr>& players,
                                                 int64_t timeScope,
                                                 ScoresForPlayersHandler completionHandler) {
    LoadLocalPlayerScore(
        localPlayer, leaderboardID, timeScope,
        [leaderboardID, players, timeScope, completionHandler = std::move(completionHandler)](
            platform::ScorePtr localPlayerScore, platform::ErrorPtr error) {
            if (error) return completionHandler(nullptr, std::nullopt, std::move(error));
            platform::LeaderboardQueryPtr query = platform::current().newLeaderboardQueryWithPlayers(players);
            if (!query) return completionHandler(std::move(localPlayerScore), std::nullopt, NoQueryError());
            query->setTimeScope(timeScope);
            query->setIdentifier(leaderboardID);
            query->loadScores(
                [query, localPlayerScore, completionHandler](
                    std::optional<std::vector<platform::ScorePtr>> scores, platform::ErrorPtr error) mutable {
                    const platform::LeaderboardQueryPtr finished = std::move(query);
                    if (error) return completionHandler(localPlayerScore, std::nullopt, std::move(error));
                    completionHandler(localPlayerScore, std::move(scores), nullptr);
                });
        });
}

}  // namespace qz

extern "C" {

void Unity_LoadEntriesForPlayerScope(int32_t hashCode, int64_t playerScope, int64_t timeScope,
                                     uint64_t rangeLocation, uint64_t rangeLength,
                                     const char* propertiesJoinToIdentifyLeaderboard) {
    qz::LoadEntriesForPlayerScope(hashCode, playerScope, timeScope, rangeLocation, rangeLength,
                                  propertiesJoinToIdentifyLeaderboard);
}

void Unity_LoadEntriesForPlayers(int32_t hashCode, const char* identifiersJoin, int64_t timeScope,
                                 const char* propertiesJoinToIdentifyLeaderboard) {
    qz::LoadEntriesForPlayers(hashCode, identifiersJoin, timeScope, propertiesJoinToIdentifyLeaderboard);
}

int64_t Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(void) {
    return qz::GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
}

}  // extern "C"
