// The entry properties join (which doubles as the registry identifier of the entry's player) and the
// player-identifier caches that keep entry loads from piling players up in the registry.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QZMacCore/Format.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLeaderboardEntries.h"
#include "QZMacCore/GameCenterLocalPlayer.h"

namespace qz {

namespace {

void appendUnsigned(std::string& out, uint64_t value) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendSigned(std::string& out, int64_t value) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Both generations give the same six fields under different names, written as
// "%lu%@%@%@%@%@%ld%@%ld%@%@" writes them, with "(null)" for an absent date or formatted score. A
// completion that arrives after deinitialisation has no separator; its joins are then the fields
// run together.
void appendEntryPropertiesJoin(std::string& out, uint64_t context, platform::OptionalDate date,
                               const std::optional<std::string>& formattedScore, int64_t rank, int64_t score,
                               bool isLocalPlayer) {
    const std::string_view separator =
        m_gameCenterLeaderboardSeparator ? std::string_view(*m_gameCenterLeaderboardSeparator) : std::string_view();
    appendUnsigned(out, context);
    out.append(separator);
    if (!GameCenterLeaderboard::getDateFormatter().appendString(out, date)) out.append("(null)");
    out.append(separator);
    out.append(formattedScore ? std::string_view(*formattedScore) : std::string_view("(null)"));
    out.append(separator);
    appendSigned(out, rank);
    out.append(separator);
    appendSigned(out, score);
    out.append(separator);
    out.append(TrueFalse(isLocalPlayer));
}

}  // namespace

void AppendEntryPropertiesJoin(std::string& out, const platform::LeaderboardEntry* entry, bool isLocalPlayer) {
    if (!entry) return appendEntryPropertiesJoin(out, 0, std::nullopt, std::nullopt, 0, 0, isLocalPlayer);
    appendEntryPropertiesJoin(out, entry->context(), entry->date(), entry->formattedScore(), entry->rank(),
                              entry->score(), isLocalPlayer);
}

void AppendEntryPropertiesJoin(std::string& out, const platform::Score* score, bool isLocalPlayer) {
    if (!score) return appendEntryPropertiesJoin(out, 0, std::nullopt, std::nullopt, 0, 0, isLocalPlayer);
    appendEntryPropertiesJoin(out, score->context(), score->date(), score->formattedValue(), score->rank(),
                              score->value(), isLocalPlayer);
}

std::string GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
    const platform::LeaderboardEntryPtr& entry, bool isLocalPlayer) {
    std::string join;
    AppendEntryPropertiesJoin(join, entry.get(), isLocalPlayer);
    return join;
}

std::string GameCenterLeaderboard::scoreToPropertiesJoinToIdentifyLeaderboardEntry(
    const platform::ScorePtr& score, bool isLocalPlayer) {
    std::string join;
    AppendEntryPropertiesJoin(join, score.get(), isLocalPlayer);
    return join;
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
