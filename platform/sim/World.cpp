/*
 * Implements the rules of the simulated world: finding players and leaderboards, ranking scores,
 * handing out injected failures and moving time. Scores are recorded into a leaderboard's current
 * occurrence, advancing the clock turns finished occurrences into previous ones, and ranking reads
 * any of them. Operations can ask precheck for an error first and then hand their completion to
 * the process-wide queue. Lookups go through indexes that must stay in step with the players and
 * leaderboards they refer to.
 */
#include "platform/sim/World.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/sim/KeyValueStore.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"

namespace platform::sim {

namespace {

// The names isKnownOperation accepts. Failures are matched by exact, case-sensitive text, so an
// entry must be spelled just as the operation passes its name to takeFailure.
const char* const kOperations[] = {
    "loadLeaderboardsWithIDs",
    "loadLeaderboards",
    "loadPreviousOccurrence",
    "loadImage",
    "submitScore",
    "reportScores",
    "loadEntriesForPlayerScope",
    "loadEntriesForPlayers",
    "loadScores",
    "loadPlayersForIdentifiers",
    "loadPhotoForSize",
    "fetchItemsForIdentityVerificationSignature",
    "generateIdentityVerificationSignature",
    "reportAchievements",
    "loadAchievements",
    "resetAchievements",
    "loadAchievementDescriptions",
    "loadFriendsAuthorizationStatus",
    "loadFriends",
    "loadFriendsWithIdentifiers",
    "loadRecentPlayers",
    "loadChallengableFriends",
    // Saved games.
    "fetchSavedGames",
    "saveGameData",
    "deleteSavedGamesWithName",
    "resolveConflictingSavedGames",
    "loadData",
    // Real-time matches.
    "findMatchForRequest",
    "matchForInvite",
    // Creations that may give no object.
    "GKLeaderboard.init",
    "GKLeaderboard.initWithPlayers",
    "GKScore.initWithLeaderboardIdentifier",
    "GKAchievement.initWithIdentifier",
    "GKGameCenterViewController.init",
    "GKGameCenterViewController.initWithState",
};

ErrorPtr gameKitError(int64_t code, const char* description) {
    return makeError(kGKErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

}  // namespace

bool isKnownOperation(const std::string& name) {
    return std::any_of(std::begin(kOperations), std::end(kOperations), [&](const char* op) { return name == op; });
}

// Each of these names is also in kOperations; renaming an operation means changing both places.
bool canAnswerNothing(const std::string& name) {
    return name == "loadLeaderboardsWithIDs" || name == "loadLeaderboards" || name == "loadAchievements" ||
           name == "loadAchievementDescriptions";
}

// Plain decimal digits without grouping: 1234567 gives "1234567".
std::string defaultFormattedScore(int64_t score) { return std::to_string(score); }

// Only the major version counts, here and in the next test: 10.15 gives false, 11.0 true.
bool hasAccessPointClass(const OSVersion& version) { return version.major >= 11; }

bool isGameCenterViewControllerRetired(const OSVersion& version) { return version.major >= 26; }

ErrorPtr notAuthenticatedError() {
    return gameKitError(kGKErrorNotAuthenticated,
                        "The requested operation could not be completed because local player has not been "
                        "authenticated.");
}

ErrorPtr invalidParameterError() {
    return gameKitError(kGKErrorInvalidParameter,
                        "The requested operation could not be completed because one or more parameters are "
                        "invalid.");
}

ErrorPtr cancelledError() {
    return gameKitError(2, "The requested operation has been cancelled or disabled by the user.");
}

// Only the texts given become entries, so an absent one leaves no key behind. The extra pairs
// follow in their own order and are not compared with the standard keys.
ErrorPtr makeWorldError(const std::string& domain, int64_t code, const std::optional<std::string>& description,
                        const std::optional<std::string>& recoverySuggestion,
                        const std::optional<std::string>& failureReason, const Value::Dictionary& extra) {
    Value::Dictionary userInfo;
    if (description) userInfo.emplace_back(kLocalizedDescriptionKey, Value(*description));
    if (recoverySuggestion) userInfo.emplace_back(kLocalizedRecoverySuggestionKey, Value(*recoverySuggestion));
    if (failureReason) userInfo.emplace_back(kLocalizedFailureReasonKey, Value(*failureReason));
    for (const auto& pair : extra) userInfo.push_back(pair);
    return makeError(domain, code, std::move(userInfo));
}

World::World() = default;

// Does not call teardown. Waiting friend loads hold their world, so while any remain this
// destructor is not reached; whoever drops a world must call teardown first.
World::~World() = default;

// Detaches the objects before letting go of them: a game may hold its own shared pointer to one,
// and a reset gives up only the world's share. The player index is cleared along with the list
// because it holds shared pointers too. Leaderboards, scores and submissions are left as they are.
void World::teardown() {
    if (store) store->detach();
    if (mainWindow) mainWindow->detach();
    if (dialogController) dialogController->detach();
    if (accessPoint) accessPoint->detach();
    localPlayer.reset();
    players.clear();
    playerIndex.clear();
    store.reset();
    mainWindow.reset();
    dialogController.reset();
    accessPoint.reset();
    presented.clear();
    pendingSignIn.reset();
    // Waiting friend loads hold their world.
    friendsAccess.waiting.clear();
    teardownMatchmaking(*this);
}

bool World::signedIn() const { return localPlayer && localPlayer->authenticated; }

// Empty when there is no local player, so callers that compare keys need no null test.
std::string World::localPlayerKey() const { return localPlayer ? localPlayer->key() : std::string(); }

PlayerPtr World::findPlayer(const std::string& anyId) const {
    auto found = playerIndex.find(anyId);
    return found == playerIndex.end() ? nullptr : found->second;
}

// Enters a player under its key and each identifier it has, all or none. The first loop over the
// ids only looks for clashes, the second inserts: with key "p1" and game ID "g1", if "g1" is
// taken, "p1" is not entered either and takenId receives "g1".
bool World::indexPlayer(const PlayerPtr& player, const std::string& key, const PlayerInfo& info,
                        std::string* takenId) {
    std::vector<std::string> ids{key};
    for (const auto* id : {&info.gamePlayerID, &info.teamPlayerID, &info.playerID}) {
        // A player may use one text for several identifiers; it is listed once and does not count
        // as a clash with itself.
        if (*id && std::find(ids.begin(), ids.end(), **id) == ids.end()) ids.push_back(**id);
    }
    for (const auto& id : ids) {
        if (playerIndex.count(id)) {
            if (takenId) *takenId = id;
            return false;
        }
    }
    for (const auto& id : ids) playerIndex.emplace(id, player);
    return true;
}

// Gives nothing for null and for player objects of a type the simulator did not make.
std::optional<std::string> World::keyOfPlayer(const PlayerPtr& player) const {
    if (!player) return std::nullopt;
    std::string key;
    if (auto* local = dynamic_cast<const SimLocalPlayer*>(player.get())) {
        key = local->key();
    } else if (auto* other = dynamic_cast<const SimPlayer*>(player.get())) {
        key = other->key();
    } else {
        return std::nullopt;
    }
    // A player of another world is not one of ours, whatever its key.
    auto found = playerIndex.find(key);
    if (found == playerIndex.end() || found->second.get() != player.get()) return std::nullopt;
    return key;
}

// The index holds positions in the vector, so removing or reordering leaderboards would need it
// rebuilt. The pointer returned is good only until the vector grows or changes.
LeaderboardInfo* World::findLeaderboard(const std::string& id) {
    auto found = leaderboardIndex.find(id);
    return found == leaderboardIndex.end() ? nullptr : &leaderboards[found->second];
}

// Finds an occurrence by its serial, which stays the same while its position moves. Position 0 is
// the current one and previous[i] has i + 1, so previous[2] reports 3; after a roll, what was at 0
// is at 1.
Occurrence* World::findOccurrence(LeaderboardInfo& leaderboard, uint64_t serial, size_t* position) {
    if (leaderboard.current.serial == serial) {
        if (position) *position = 0;
        return &leaderboard.current;
    }
    for (size_t i = 0; i < leaderboard.previous.size(); ++i) {
        if (leaderboard.previous[i].serial == serial) {
            if (position) *position = i + 1;
            return &leaderboard.previous[i];
        }
    }
    return nullptr;
}

// Prefers the nearest earlier occurrence in which the local player has a score, and falls back on
// the one directly before. From position 0, with the player's only score in previous[2], the
// answer is previous[2]; with no score anywhere it is previous[0]. Null when nothing lies before
// the position.
const Occurrence* World::previousOccurrence(const LeaderboardInfo& leaderboard, size_t position) const {
    // previous[position] is the one right before the occurrence at that position.
    if (position >= leaderboard.previous.size()) return nullptr;
    const std::string local = localPlayerKey();
    for (size_t i = position; i < leaderboard.previous.size(); ++i) {
        const auto& scores = leaderboard.previous[i].scores;
        if (std::any_of(scores.begin(), scores.end(),
                        [&](const ScoreRecord& record) { return record.player == local; })) {
            return &leaderboard.previous[i];
        }
    }
    return &leaderboard.previous[position];
}

// The local player counts as within the friend scope without being in the friend set.
bool World::inFriendScope(const std::string& key) const {
    return key == localPlayerKey() || friendSet.count(key) != 0;
}

// Success and "no limit" are separate answers: scope 2 returns true with an empty date, while an
// unknown scope returns false and leaves the date untouched.
bool World::timeScopeStart(int64_t timeScope, OptionalDate& since) const {
    switch (timeScope) {
        case 0: since = now - 24 * 3600; return true;
        case 1: since = now - 7 * 24 * 3600; return true;
        case 2: since = std::nullopt; return true;
        default: return false;
    }
}

// The results point into the occurrence's scores, so they must be used before that list changes or
// the occurrence is moved.
std::vector<RankedScore> World::rank(const Occurrence& occurrence,
                                     const std::function<bool(const std::string&)>& inScope,
                                     OptionalDate since) const {
    // Each player's best; of equal scores the earlier one counts, as it was reached first.
    std::unordered_map<std::string, const ScoreRecord*> best;
    for (const ScoreRecord& record : occurrence.scores) {
        // Filtering comes before the best is chosen: with 90 from last month and 70 from today,
        // the daily ranking shows 70. A score dated exactly at the start is kept.
        if (since && record.date < *since) continue;
        if (!inScope(record.player)) continue;
        auto [it, inserted] = best.emplace(record.player, &record);
        if (!inserted) {
            const ScoreRecord* held = it->second;
            if (record.score > held->score || (record.score == held->score && record.date < held->date)) {
                it->second = &record;
            }
        }
    }
    std::vector<RankedScore> ranked;
    ranked.reserve(best.size());
    for (const auto& [key, record] : best) ranked.push_back({record, 0});
    // The map gives no fixed order, so the comparison ends with the player key, unique here, to
    // make the result the same on every run.
    std::sort(ranked.begin(), ranked.end(), [](const RankedScore& a, const RankedScore& b) {
        if (a.record->score != b.record->score) return a.record->score > b.record->score;
        if (a.record->date != b.record->date) return a.record->date < b.record->date;
        return a.record->player < b.record->player;
    });
    for (size_t i = 0; i < ranked.size(); ++i) {
        // Ties are judged by score alone, although the date decides who is listed first. Scores
        // 50, 50 and 40 get ranks 1, 1 and 3.
        const bool tied = i > 0 && ranked[i].record->score == ranked[i - 1].record->score;
        ranked[i].rank = tied ? ranked[i - 1].rank : static_cast<int64_t>(i + 1);
    }
    return ranked;
}

// Each injected failure serves one call, in the order given: two for the same operation fail the
// next two calls, and the third goes through.
ErrorPtr World::takeFailure(const std::string& operation) {
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (it->operation == operation) {
            // Copied out first, because erasing destroys the element that holds it.
            ErrorPtr error = it->error;
            failures.erase(it);
            return error;
        }
    }
    return nullptr;
}

bool World::takeEmptyAnswer(const std::string& operation) {
    auto it = std::find(emptyAnswers.begin(), emptyAnswers.end(), operation);
    if (it == emptyAnswers.end()) return false;
    emptyAnswers.erase(it);
    return true;
}

// Null means the operation may go on. The injected failure is looked for first, so it is used up
// and returned even when nobody is signed in.
ErrorPtr World::precheck(const std::string& operation, bool needsSignIn) {
    if (ErrorPtr injected = takeFailure(operation)) return injected;
    if (needsSignIn && !signedIn()) return notAuthenticatedError();
    return nullptr;
}

// Nothing runs here. The queue belongs to the simulator and not to this world, and installing
// another world empties it.
void World::enqueue(const std::string& operation, std::function<void()> completion) {
    sim().queue.push(operation, std::move(completion));
}

// A clock far ahead of a recurring leaderboard (a large advanceClock, or a world whose "now" lies
// years after its dates) would otherwise make one occurrence per period in between, and never finish
// once the dates are past double precision. Periods beyond the most recent ones are passed over: no
// score can have been recorded in them.
constexpr int kMaxRolledOccurrences = 1000;

void World::rollOccurrences() {
    for (LeaderboardInfo& leaderboard : leaderboards) {
        // Written as a negated comparison so that a duration that is not a number is turned away
        // along with zero and negative ones.
        if (leaderboard.type != kGKLeaderboardTypeRecurring || !(leaderboard.duration > 0)) continue;
        // One pass per finished period: with a duration of 100, a next start of 100 and the clock
        // at 350, periods starting at 100, 200 and 300 are made, and the last stays current.
        for (int made = 0; made < kMaxRolledOccurrences && leaderboard.current.nextStartDate &&
                           now >= *leaderboard.current.nextStartDate;
             ++made) {
            Occurrence next;
            next.serial = nextOccurrenceSerial++;
            next.startDate = leaderboard.current.nextStartDate;
            const double later = std::floor((now - *next.startDate) / leaderboard.duration);
            if (later >= kMaxRolledOccurrences) {
                // Jumps so that 998 periods remain up to now. If 5000 lie ahead, the start moves
                // on by 4002; this pass and 998 more make 999, within the limit, and the current
                // occurrence then contains now.
                next.startDate = *next.startDate + (later - (kMaxRolledOccurrences - 2)) * leaderboard.duration;
            }
            next.nextStartDate = *next.startDate + leaderboard.duration;
            // The old occurrence keeps its serial and scores as it moves to the front. The new
            // one's dates were taken from it beforehand, since after the move it can no longer be
            // read.
            leaderboard.previous.insert(leaderboard.previous.begin(), std::move(leaderboard.current));
            leaderboard.current = std::move(next);
        }
    }
}

// The order matters: occurrences are rolled against the new time, and match events that have come
// due run only after that, when the leaderboards are up to date.
void World::advanceClock(double seconds) {
    now += seconds;
    rollOccurrences();
    runDueMatchEvents(*this);
}

// Keeps every score, better or not, and leaves the choice of the best to rank. Scores recorded
// without moving the clock share a date; of two equal ones the first recorded is then kept.
void World::recordScore(LeaderboardInfo& leaderboard, const std::string& playerKey, int64_t score, uint64_t context) {
    leaderboard.current.scores.push_back({playerKey, score, context, now, defaultFormattedScore(score)});
    submissions.push_back({leaderboard.id, playerKey, score, context, now});
}

void World::addPresented(std::shared_ptr<ViewController> controller, bool byDialogController) {
    presented.push_back({std::move(controller), byDialogController});
}

// Compares addresses and removes every entry with that controller; null would match entries that
// hold none. The world's share of the controller goes with the entry, so a caller that still needs
// it must hold its own.
void World::removePresented(const ViewController* controller) {
    presented.erase(std::remove_if(presented.begin(), presented.end(),
                                   [&](const PresentedView& view) { return view.controller.get() == controller; }),
                    presented.end());
}

}  // namespace platform::sim
