#pragma once
// The completions of the entry loads: what each of the four variants (player scope or chosen players,
// macOS 11.0 interface or the older one) does with the platform's answer. The exported loads hand
// their platform answers here; the benchmark feeds answers here directly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/GameKit.h"

namespace qz {

void LoadEntriesForPlayerScopeCompleted(
    int32_t hashCode, const platform::LeaderboardPtr& leaderboard, bool isPreviousOccurrence,
    const platform::LeaderboardEntryPtr& localPlayerEntry,
    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries, int64_t totalPlayerCount,
    const platform::ErrorPtr& error);

void LoadScoresForPlayerScopeCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                       bool isPreviousOccurrence, const platform::ScorePtr& localPlayerScore,
                                       const std::optional<std::vector<platform::ScorePtr>>& scores,
                                       int64_t totalPlayerCount, const platform::ErrorPtr& error);

// requestedPlayerCount: how many players the request named, repeats included.
void LoadEntriesForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                    bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                    const platform::LeaderboardEntryPtr& localPlayerEntry,
                                    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries,
                                    const platform::ErrorPtr& error);

void LoadScoresForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                   bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                   const platform::ScorePtr& localPlayerScore,
                                   const std::optional<std::vector<platform::ScorePtr>>& scores,
                                   const platform::ErrorPtr& error);

// The entry properties join of an entry or score object (null for none), appended to out.
void AppendEntryPropertiesJoin(std::string& out, const platform::LeaderboardEntry* entry, bool isLocalPlayer);
void AppendEntryPropertiesJoin(std::string& out, const platform::Score* score, bool isLocalPlayer);

// The older loaders' reading of their first query's answer: the local player's score when exactly one
// score came back, none when zero or several did.
platform::ScorePtr LocalPlayerScoreOf(const std::optional<std::vector<platform::ScorePtr>>& scores);

}  // namespace qz
