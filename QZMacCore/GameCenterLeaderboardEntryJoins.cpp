// The entry properties join (which doubles as the registry identifier of the entry's player) and the
// player-identifier caches that keep entry loads from piling players up in the registry.

#include <charconv>
#include <cstring>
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

char* put(char* at, std::string_view text) {
    // An empty view may have no data at all (an absent separator).
    if (text.empty()) return at;
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The separator goes five times into every join, and games pass a single character: written as
// one store then, not a copy of unknown length.
char* putSeparator(char* at, std::string_view separator) {
    if (separator.size() == 1) {
        *at = separator.front();
        return at + 1;
    }
    return put(at, separator);
}

char* putTrueFalse(char* at, bool value) {
    if (value) {
        std::memcpy(at, "true", 4);
        return at + 4;
    }
    std::memcpy(at, "false", 5);
    return at + 5;
}

// Both generations give the same six fields under different names, written as
// "%lu%@%@%@%@%@%ld%@%ld%@%@" writes them, with "(null)" for an absent date or formatted score. A
// completion that arrives after deinitialisation has no separator; its joins are then the fields
// run together. Written into one buffer and appended once: a load writes one join per entry.
void appendEntryPropertiesJoin(std::string& out, uint64_t context, platform::OptionalDate date,
                               const std::optional<std::string>& formattedScore, int64_t rank, int64_t score,
                               bool isLocalPlayer) {
    constexpr std::string_view kAbsent = "(null)";
    const std::string_view separator = m_gameCenterLeaderboardSeparator
                                           ? std::string_view(*m_gameCenterLeaderboardSeparator)
                                           : std::string_view();
    const std::string_view formatted = formattedScore ? std::string_view(*formattedScore) : kAbsent;
    // Three integers of at most 20 characters, the date, the flag and the texts.
    const size_t most = 3 * 20 + platform::ISO8601DateFormatter::kMaxStringLength + 5 + 5 * separator.size() +
                        formatted.size();
    char local[256];
    std::string large;
    if (most > sizeof local) large.resize(most);
    char* const start = most > sizeof local ? large.data() : local;
    char* const end = start + most;
    char* at = std::to_chars(start, end, context).ptr;
    at = putSeparator(at, separator);
    const size_t dateLength = GameCenterLeaderboard::getDateFormatter().writeString(at, date);
    at = dateLength > 0 ? at + dateLength : put(at, kAbsent);
    at = putSeparator(at, separator);
    at = put(at, formatted);
    at = putSeparator(at, separator);
    at = std::to_chars(at, end, rank).ptr;
    at = putSeparator(at, separator);
    at = std::to_chars(at, end, score).ptr;
    at = putSeparator(at, separator);
    at = putTrueFalse(at, isLocalPlayer);
    out.append(start, at);
}

}  // namespace

void AppendEntryPropertiesJoin(std::string& out, const platform::LeaderboardEntry* entry,
                               bool isLocalPlayer) {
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
