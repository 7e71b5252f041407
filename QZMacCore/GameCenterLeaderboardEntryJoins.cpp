// The entry properties join (which doubles as the registry identifier of the entry's player) and the
// player-identifier caches that keep entry loads from piling players up in the registry.

#include <optional>
#include <string>
#include <utility>

#include "QZMacCore/Format.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"

namespace qz {

namespace {

// Both generations give the same six fields under different names. A completion that arrives after
// deinitialisation has no separator; its joins are then the fields run together.
std::string entryPropertiesJoin(uint64_t context, platform::OptionalDate date,
                                const std::optional<std::string>& formattedScore, int64_t rank, int64_t score,
                                bool isLocalPlayer) {
    const std::string separator = m_gameCenterLeaderboardSeparator.value_or("");
    const std::optional<std::string> dateText =
        GameCenterLeaderboard::getDateFormatter().stringFromDate(date);
    return format("%lu%@%@%@%@%@%ld%@%ld%@%@", context, separator, dateText, separator, formattedScore,
                  separator, rank, separator, score, separator, TrueFalse(isLocalPlayer));
}

}  // namespace

std::string GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
    const platform::LeaderboardEntryPtr& entry, bool isLocalPlayer) {
    if (!entry) return entryPropertiesJoin(0, std::nullopt, std::nullopt, 0, 0, isLocalPlayer);
    return entryPropertiesJoin(entry->context(), entry->date(), entry->formattedScore(), entry->rank(),
                               entry->score(), isLocalPlayer);
}

std::string GameCenterLeaderboard::scoreToPropertiesJoinToIdentifyLeaderboardEntry(
    const platform::ScorePtr& score, bool isLocalPlayer) {
    if (!score) return entryPropertiesJoin(0, std::nullopt, std::nullopt, 0, 0, isLocalPlayer);
    return entryPropertiesJoin(score->context(), score->date(), score->formattedValue(), score->rank(),
                               score->value(), isLocalPlayer);
}

PlayerIdentifierListPtr GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(
    std::optional<PlayerIdentifierCache>& cache, const std::string& leaderboardID) {
    if (!cache) return std::make_shared<PlayerIdentifierList>();
    PlayerIdentifierListPtr& list = (*cache)[leaderboardID];
    if (!list) list = std::make_shared<PlayerIdentifierList>();
    return list;
}

void GameCenterLeaderboard::removeCachedPlayerIdentifiers(const PlayerIdentifierListPtr& list) {
    if (!list) return;
    // Each identifier is moved out to the registry rather than copied: the list is emptied next.
    for (std::string& identifier : *list) {
        GameCenterLocalPlayer::removePlayer(std::optional<std::string>(std::move(identifier)));
    }
    list->clear();
}

void GameCenterLeaderboard::clearCachedPlayerIdentifiers(std::optional<PlayerIdentifierCache>& cache) {
    if (!cache) return;
    // Keys stay, each with an empty list.
    for (const auto& entry : *cache) removeCachedPlayerIdentifiers(entry.second);
}

}  // namespace qz
