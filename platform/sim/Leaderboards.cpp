// Leaderboards of both interface generations over the same data: loading, occurrences, images,
// submissions and the ranked entry loads.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/sim/Image.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"

namespace platform::sim {

namespace {

// The slice of a ranked list that a range of ranks (from 1) covers.
std::pair<size_t, size_t> slice(size_t total, Range range) {
    // Ranks start at 1 and list positions at 0. With 10 entries, location 8 and length 5 give
    // first 7 and end min(10, 12) = 10, so ranks 8 to 10. Callers check the range with
    // `isValidRange` beforehand, because location 0 would have no position.
    const uint64_t first = range.location - 1;
    // A range starting past the last entry is valid but covers nothing: both ends equal the total,
    // so loops over the slice do not run.
    if (first >= total) return {total, total};
    const uint64_t end = std::min<uint64_t>(total, first + range.length);
    return {static_cast<size_t>(first), static_cast<size_t>(end)};
}

// The time window of a load: classic leaderboards filter by time scope, an occurrence of a recurring
// leaderboard is its own window.
bool window(const World& world, const LeaderboardInfo& info, int64_t timeScope, OptionalDate& since) {
    // False means the time scope is not acceptable, and callers answer with an invalid-parameter
    // error. The check comes before the recurring case so that a bad scope is refused there too,
    // although its start date is then dropped.
    if (!world.timeScopeStart(timeScope, since)) return false;
    if (info.type == kGKLeaderboardTypeRecurring) since = std::nullopt;
    return true;
}

// The friend filter refers to the world without owning it, so it must not be kept beyond the load
// that made it. Other scopes let everyone through; callers have already refused invalid ones.
std::function<bool(const std::string&)> scopeFilter(const World& world, int64_t playerScope) {
    if (playerScope == 1) return [&world](const std::string& key) { return world.inFriendScope(key); };
    return [](const std::string&) { return true; };
}

}  // namespace

// Copies the descriptive fields and remembers the id and the serial instead of pointers into the
// world. Later loads look up the leaderboard and its occurrence again by these two, so they work
// on the world's state at that time.
SimLeaderboard::SimLeaderboard(std::shared_ptr<World> world, const LeaderboardInfo& info, const Occurrence& occurrence)
    : m_world(std::move(world)),
      m_id(info.id),
      m_title(info.title),
      m_groupIdentifier(info.groupIdentifier),
      m_type(info.type),
      m_startDate(occurrence.startDate),
      m_nextStartDate(occurrence.nextStartDate),
      m_duration(info.duration),
      m_serial(occurrence.serial) {}

// The search is done during the call and only the answer is queued, so the result reflects the
// world when the load was requested. Finding nothing is no error: the handler then gets null for
// both arguments.
void SimLeaderboard::loadPreviousOccurrence(LeaderboardHandler completionHandler) {
    static constexpr const char* kOperation = "loadPreviousOccurrence";
    ErrorPtr error = m_world->precheck(kOperation);
    LeaderboardPtr previous;
    if (!error) {
        if (LeaderboardInfo* info = m_world->findLeaderboard(m_id)) {
            size_t position = 0;
            // None for a classic leaderboard or the oldest occurrence.
            if (m_world->findOccurrence(*info, m_serial, &position)) {
                if (const Occurrence* earlier = m_world->previousOccurrence(*info, position)) {
                    previous = std::make_shared<SimLeaderboard>(m_world, *info, *earlier);
                }
            }
        }
    }
    m_world->enqueue(kOperation, [completionHandler = std::move(completionHandler), previous, error] {
        if (completionHandler) completionHandler(previous, error);
    });
}

void SimLeaderboard::loadImage(ImageHandler completionHandler) {
    static constexpr const char* kOperation = "loadImage";
    ErrorPtr error = m_world->precheck(kOperation);
    ImagePtr image;
    if (!error) {
        LeaderboardInfo* info = m_world->findLeaderboard(m_id);
        // A leaderboard without an image answers null without an error. The id in the seed makes
        // different leaderboards' pictures differ, and the prefix keeps them apart from images
        // seeded with another kind of id.
        if (info && info->image) image = std::make_shared<SimImage>(info->image->width, info->image->height, "leaderboard:" + m_id);
    }
    m_world->enqueue(kOperation, [completionHandler = std::move(completionHandler), image, error] {
        if (completionHandler) completionHandler(error ? nullptr : image, error);
    });
}

// The score is recorded before the call returns, so a load started right afterwards already sees
// it even if this handler has not run yet. A failed precheck records nothing.
void SimLeaderboard::submitScore(int64_t score, uint64_t context, const PlayerPtr& player, ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "submitScore";
    ErrorPtr error = m_world->precheck(kOperation);
    if (!error) {
        auto key = m_world->keyOfPlayer(player);
        LeaderboardInfo* info = m_world->findLeaderboard(m_id);
        // A player the world has no key for and a leaderboard it no longer finds are both reported
        // as an invalid parameter.
        if (!key || !info) {
            error = invalidParameterError();
        } else {
            // Always into the current occurrence, also through an object of an earlier one.
            m_world->recordScore(*info, *key, score, context);
        }
    }
    m_world->enqueue(kOperation, [completionHandler = std::move(completionHandler), error] {
        if (completionHandler) completionHandler(error);
    });
}

// Ranks the whole occurrence under the given scopes, then picks the requested slice and the local
// player's entry in one pass. With 20 ranked players, a range of ranks 1 to 3 and the local player
// seventh, the handler gets three entries, the seventh as the local entry and a total of 20.
void SimLeaderboard::loadEntriesForPlayerScope(int64_t playerScope, int64_t timeScope, Range range,
                                               EntriesForPlayerScopeHandler completionHandler) {
    static constexpr const char* kOperation = "loadEntriesForPlayerScope";
    World& world = *m_world;
    ErrorPtr error = world.precheck(kOperation);
    LeaderboardEntryPtr localEntry;
    std::vector<LeaderboardEntryPtr> entries;
    int64_t total = 0;
    if (!error) {
        LeaderboardInfo* info = world.findLeaderboard(m_id);
        Occurrence* occurrence = info ? world.findOccurrence(*info, m_serial) : nullptr;
        OptionalDate since;
        // The order of these tests matters: `window` dereferences `info`, which is known to exist
        // only once an occurrence has been found, and it also fills `since` for the ranking below.
        if (!occurrence || !isValidPlayerScope(playerScope) || !isValidRange(range) ||
            !window(world, *info, timeScope, since)) {
            error = invalidParameterError();
        } else {
            const auto ranked = world.rank(*occurrence, scopeFilter(world, playerScope), since);
            // The total counts everyone who passes the filters, not just the slice, so a caller
            // can tell how many further entries there are to page through.
            total = static_cast<int64_t>(ranked.size());
            const std::string localKey = world.localPlayerKey();
            const auto [first, end] = slice(ranked.size(), range);
            // Runs over the full list and not just the slice, because the local player's entry is
            // delivered even when it lies outside the range.
            for (size_t i = 0; i < ranked.size(); ++i) {
                const bool inRange = i >= first && i < end;
                const bool isLocal = ranked[i].record->player == localKey;
                if (!inRange && !isLocal) continue;
                // The range is applied to positions in the list, while the entry carries the rank
                // that `rank` assigned. A local player inside the range shares one entry object
                // between both results.
                auto entry = std::make_shared<SimLeaderboardEntry>(*ranked[i].record, ranked[i].rank,
                                                                   world.findPlayer(ranked[i].record->player));
                if (isLocal) localEntry = entry;
                if (inRange) entries.push_back(entry);
            }
        }
    }
    world.enqueue(kOperation, [completionHandler = std::move(completionHandler), localEntry,
                               entries = std::move(entries), total, error]() mutable {
        if (!completionHandler) return;
        // On failure the list is absent instead of empty, which lets the handler tell a refused
        // load from one that found nobody.
        if (error) {
            completionHandler(nullptr, std::nullopt, 0, error);
        } else {
            completionHandler(localEntry, std::move(entries), total, nullptr);
        }
    });
}

// Ranks everyone and then keeps the chosen players, so the results come in ranking order and not
// in the order of the request. A chosen player without a ranked score has no entry, and that is no
// error.
void SimLeaderboard::loadEntriesForPlayers(const std::vector<PlayerPtr>& players, int64_t timeScope,
                                           EntriesForPlayersHandler completionHandler) {
    static constexpr const char* kOperation = "loadEntriesForPlayers";
    World& world = *m_world;
    ErrorPtr error = world.precheck(kOperation);
    LeaderboardEntryPtr localEntry;
    std::vector<LeaderboardEntryPtr> entries;
    if (!error) {
        LeaderboardInfo* info = world.findLeaderboard(m_id);
        Occurrence* occurrence = info ? world.findOccurrence(*info, m_serial) : nullptr;
        OptionalDate since;
        if (!occurrence || !window(world, *info, timeScope, since)) {
            error = invalidParameterError();
        } else {
            // A set makes a player listed twice appear once and keeps the test for each ranked
            // record cheap. Players without a key are left out without failing the load.
            std::unordered_set<std::string> chosen;
            for (const auto& player : players) {
                if (auto key = world.keyOfPlayer(player)) chosen.insert(*key);
            }
            // Ranks are the players' places among everyone, best first.
            const auto ranked = world.rank(*occurrence, [](const std::string&) { return true; }, since);
            const std::string localKey = world.localPlayerKey();
            for (const auto& item : ranked) {
                const bool isLocal = item.record->player == localKey;
                const bool isChosen = chosen.count(item.record->player) != 0;
                if (!isLocal && !isChosen) continue;
                auto entry =
                    std::make_shared<SimLeaderboardEntry>(*item.record, item.rank, world.findPlayer(item.record->player));
                // The local player is reported separately even if not asked for, and joins the
                // list only when also chosen. If players ranked 2 and 9 are chosen and the local
                // one is fifth, the list holds 2 and 9 and the local entry is 5.
                if (isLocal) localEntry = entry;
                if (isChosen) entries.push_back(entry);
            }
        }
    }
    world.enqueue(kOperation, [completionHandler = std::move(completionHandler), localEntry,
                               entries = std::move(entries), error]() mutable {
        if (!completionHandler) return;
        if (error) {
            completionHandler(nullptr, std::nullopt, error);
        } else {
            completionHandler(localEntry, std::move(entries), nullptr);
        }
    });
}

// ---- The older interface ----------------------------------------------------------------------

SimScore::SimScore(std::string leaderboardIdentifier, const ScoreRecord& record, int64_t rank, PlayerPtr player)
    : m_leaderboardIdentifier(std::move(leaderboardIdentifier)),
      m_player(std::move(player)),
      m_context(record.context),
      m_value(record.score),
      m_formattedValue(record.formattedScore),
      m_rank(rank),
      m_date(record.date) {}

// Serves both forms of the query, a range of ranks or a set of chosen players, and reads the
// leaderboard's current occurrence. The scores are collected during the call; the handler and the
// maximum range follow through the queue.
void SimLeaderboardQuery::loadScores(ScoresHandler completionHandler) {
    static constexpr const char* kOperation = "loadScores";
    World& world = *m_world;
    ErrorPtr error = world.precheck(kOperation);
    std::vector<ScorePtr> scores;
    uint64_t maxRange = 0;
    if (!error) {
        // A query without an identifier is treated like one naming an unknown leaderboard, and
        // both end as an invalid parameter.
        LeaderboardInfo* info = m_identifier ? world.findLeaderboard(*m_identifier) : nullptr;
        OptionalDate since;
        // A query for chosen players ignores its range, as the platform's does.
        if (!info || !isValidPlayerScope(m_playerScope) || (!m_players && !isValidRange(m_range)) ||
            !window(world, *info, m_timeScope, since)) {
            error = invalidParameterError();
        } else if (m_players) {
            std::unordered_set<std::string> chosen;
            for (const auto& player : *m_players) {
                if (auto key = world.keyOfPlayer(player)) chosen.insert(*key);
            }
            // The player scope is validated above but does not narrow this ranking, so a chosen
            // player's rank is the place among everyone in the time window.
            for (const auto& item : world.rank(info->current, [](const std::string&) { return true; }, since)) {
                if (!chosen.count(item.record->player)) continue;
                scores.push_back(std::make_shared<SimScore>(info->id, *item.record, item.rank,
                                                            world.findPlayer(item.record->player)));
            }
            // For chosen players the maximum is the number of scores found, which can be smaller
            // than the number of players asked for.
            maxRange = scores.size();
        } else {
            const auto ranked = world.rank(info->current, scopeFilter(world, m_playerScope), since);
            const auto [first, end] = slice(ranked.size(), m_range);
            for (size_t i = first; i < end; ++i) {
                scores.push_back(std::make_shared<SimScore>(info->id, *ranked[i].record, ranked[i].rank,
                                                            world.findPlayer(ranked[i].record->player)));
            }
            // Here the maximum is the full ranked count: asking for ranks 1 to 10 of 250 gives ten
            // scores and a maximum of 250.
            maxRange = ranked.size();
        }
    }
    // maxRange is known once the load has answered; the cell outlives the query if need be.
    auto cell = m_maxRangeCell;
    world.enqueue(kOperation, [completionHandler = std::move(completionHandler), scores = std::move(scores),
                               maxRange, error, cell]() mutable {
        // The cell is written before the handler runs, so the handler can already read the new
        // maximum, and also when no handler was given. A failed load leaves the value of an
        // earlier one in place.
        if (!error) *cell = maxRange;
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, error);
        } else {
            completionHandler(std::move(scores), nullptr);
        }
    });
}

}  // namespace platform::sim
