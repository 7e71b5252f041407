// GameKit's class-level operations: the local player, player loads, leaderboard loads and
// submissions, the older score interface, achievements and the presentation singletons.

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "platform/sim/Friends.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimPlatform.h"

namespace platform::sim {

namespace {


// Serves both leaderboard loads: ids without a value means all of the world's leaderboards, in the
// order the world holds them, while a list, even an empty one, selects by ID. The result is put
// together during the call and handed to the world's queue with the handler, so it reflects the
// world as it was when asked.
void answerLeaderboards(World& world, const char* operation, const std::optional<std::vector<std::string>>& ids,
                        LeaderboardsHandler completionHandler) {
    ErrorPtr error = world.precheck(operation);
    // Asked only when precheck gave no error, so a failing call keeps its error. This answer
    // passes neither a list nor an error, which a handler can tell apart from the empty list that
    // an empty ids gives below.
    if (!error && world.takeEmptyAnswer(operation)) {
        world.enqueue(operation, [completionHandler = std::move(completionHandler)] {
            if (completionHandler) completionHandler(std::nullopt, nullptr);
        });
        return;
    }
    std::vector<LeaderboardPtr> leaderboards;
    if (!error) {
        // shared_from_this needs the world to be owned by a shared_ptr already; on any other world
        // it throws.
        auto self = world.shared_from_this();
        if (!ids) {
            for (const LeaderboardInfo& info : world.leaderboards) {
                leaderboards.push_back(std::make_shared<SimLeaderboard>(self, info, info.current));
            }
        } else {
            // Unknown IDs are left out; each leaderboard comes once, in the order asked.
            std::unordered_set<std::string> seen;
            for (const std::string& id : *ids) {
                LeaderboardInfo* info = world.findLeaderboard(id);
                // The lookup comes first, so an unknown ID never enters seen. With only "a" and
                // "b" known, asking for b, x, b, a gives b and a.
                if (!info || !seen.insert(id).second) continue;
                leaderboards.push_back(std::make_shared<SimLeaderboard>(self, *info, info->current));
            }
        }
    }
    // The lambda is mutable so that the list can be moved out to the handler instead of copied,
    // which means it can deliver the list only once.
    world.enqueue(operation, [completionHandler = std::move(completionHandler),
                              leaderboards = std::move(leaderboards), error]() mutable {
        // A caller may pass no handler; the operation still takes its place in the queue.
        if (!completionHandler) return;
        if (error) {
            completionHandler(std::nullopt, error);
        } else {
            completionHandler(std::move(leaderboards), nullptr);
        }
    });
}

// Shared ending of the operations that report only success or failure: a null error tells the
// handler that the operation succeeded.
void answerError(World& world, const char* operation, ErrorHandler completionHandler, ErrorPtr error) {
    world.enqueue(operation, [completionHandler = std::move(completionHandler), error] {
        if (completionHandler) completionHandler(error);
    });
}

}  // namespace

LocalPlayerPtr SimPlatform::localPlayer() { return world().localPlayer; }

void SimPlatform::loadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                            PlayersHandler completionHandler) {
    static constexpr const char* kOperation = "loadPlayersForIdentifiers";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    std::vector<PlayerPtr> players;
    if (!error) {
        // Any of a player's ids finds it; unknown ids are left out and each player comes once.
        std::unordered_set<const Player*> seen;
        // Duplicates are recognised by the player object rather than by the text, because two
        // different ids can lead to the same player. The result follows the first mention of each.
        for (const std::string& id : identifiers) {
            PlayerPtr player = w.findPlayer(id);
            if (player && seen.insert(player.get()).second) players.push_back(player);
        }
    }
    answerPlayers(w, kOperation, std::move(completionHandler), std::move(players), error);
}

void SimPlatform::loadLeaderboardsWithIDs(const std::optional<std::vector<std::string>>& leaderboardIDs,
                                          LeaderboardsHandler completionHandler) {
    answerLeaderboards(world(), "loadLeaderboardsWithIDs", leaderboardIDs, std::move(completionHandler));
}

void SimPlatform::loadLeaderboards(LeaderboardsHandler completionHandler) {
    answerLeaderboards(world(), "loadLeaderboards", std::nullopt, std::move(completionHandler));
}

// The scores are recorded during the call itself; only the answer goes through the queue. The
// world therefore already holds them when the handler hears of success.
void SimPlatform::submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                              const std::vector<std::string>& leaderboardIDs, ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "submitScore";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error) {
        auto key = w.keyOfPlayer(player);
        // all_of is true for an empty list, which is why the condition below tests for emptiness
        // separately.
        const bool allKnown = std::all_of(leaderboardIDs.begin(), leaderboardIDs.end(),
                                          [&](const std::string& id) { return w.findLeaderboard(id) != nullptr; });
        // All or nothing: one unknown leaderboard refuses the whole submission.
        if (!key || leaderboardIDs.empty() || !allKnown) {
            error = invalidParameterError();
        } else {
            // Neither dereference can meet a missing value, since the key and each ID were checked
            // above. IDs are not deduplicated here: one that is listed twice is recorded twice.
            for (const std::string& id : leaderboardIDs) w.recordScore(*w.findLeaderboard(id), *key, score, context);
        }
    }
    answerError(w, kOperation, std::move(completionHandler), error);
}

LeaderboardQueryPtr SimPlatform::newLeaderboardQuery() {
    World& w = world();
    // A creation has no handler to carry an error, so a failure set up for it shows only as a null
    // result.
    if (w.takeFailure("GKLeaderboard.init")) return nullptr;
    return std::make_shared<SimLeaderboardQuery>(w.shared_from_this(), std::nullopt);
}

LeaderboardQueryPtr SimPlatform::newLeaderboardQueryWithPlayers(const std::vector<PlayerPtr>& players) {
    World& w = world();
    if (w.takeFailure("GKLeaderboard.initWithPlayers")) return nullptr;
    // The list is passed on even when it is empty, which stays distinct from the nullopt of the
    // plain initializer.
    return std::make_shared<SimLeaderboardQuery>(w.shared_from_this(), players);
}

// The leaderboard identifier is not checked here. An unknown one still makes a score, and
// reportScores refuses it later.
ScorePtr SimPlatform::newScore(const std::string& leaderboardIdentifier, const PlayerPtr& player) {
    World& w = world();
    if (w.takeFailure("GKScore.initWithLeaderboardIdentifier")) return nullptr;
    // A score made without a player is the local player's.
    PlayerPtr owner = player ? player : PlayerPtr(w.localPlayer);
    return std::make_shared<SimScore>(leaderboardIdentifier, owner, w.now);
}

// Validates the whole list before recording anything, so one bad score leaves the world unchanged.
// An empty list passes the check and succeeds with nothing recorded, unlike an empty leaderboard
// list in submitScore.
void SimPlatform::reportScores(const std::vector<ScorePtr>& scores, ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "reportScores";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error) {
        const bool valid = std::all_of(scores.begin(), scores.end(), [&](const ScorePtr& score) {
            // The null test must stay first, as the other two conditions read through the pointer.
            return score && w.findLeaderboard(score->leaderboardIdentifier()) && w.keyOfPlayer(score->player());
        });
        if (!valid) {
            error = invalidParameterError();
        } else {
            for (const ScorePtr& score : scores) {
                // Each score carries its own leaderboard, player, value and context, so one report
                // can span several of each. The lookups repeat those of the check above, which is
                // why their results are dereferenced without another test.
                w.recordScore(*w.findLeaderboard(score->leaderboardIdentifier()), *w.keyOfPlayer(score->player()),
                              score->value(), score->context());
            }
        }
    }
    answerError(w, kOperation, std::move(completionHandler), error);
}

// Takes any identifier; whether the world has such an achievement is decided only when it is
// reported.
AchievementPtr SimPlatform::newAchievement(const std::string& identifier) {
    World& w = world();
    if (w.takeFailure("GKAchievement.initWithIdentifier")) return nullptr;
    return std::make_shared<SimAchievement>(identifier, w.now, w.localPlayer);
}

// Follows the same course as reportScores: check all, record all, then queue the answer. A null
// entry or an identifier outside the world's achievementSet refuses the whole report.
void SimPlatform::reportAchievements(const std::vector<AchievementPtr>& achievements, ErrorHandler completionHandler) {
    static constexpr const char* kOperation = "reportAchievements";
    World& w = world();
    ErrorPtr error = w.precheck(kOperation);
    if (!error) {
        const bool valid = std::all_of(achievements.begin(), achievements.end(), [&](const AchievementPtr& a) {
            return a && w.achievementSet.count(a->identifier()) != 0;
        });
        if (!valid) {
            error = invalidParameterError();
        } else {
            for (const AchievementPtr& achievement : achievements) {
                // Progress is a percentage: kept within 0 to 100, a value that is not a number as 0.
                double percent = achievement->percentComplete();
                // NaN has to be caught before the clamp: its comparisons are all false, so
                // std::clamp would hand it back unchanged. Thus 250 becomes 100, -5 becomes 0 and
                // NaN becomes 0.
                percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
                // Keeps the report itself, one entry for each achievement in the list, repeats
                // included. The call after it passes the same adjusted percentage to the world, so
                // both see one value.
                w.achievementReports.push_back(
                    {achievement->identifier(), percent, achievement->showsCompletionBanner()});
                w.recordAchievementReport(achievement->identifier(), percent, achievement->showsCompletionBanner());
            }
        }
    }
    answerError(w, kOperation, std::move(completionHandler), error);
}

GameCenterViewControllerPtr SimPlatform::newGameCenterViewController() {
    World& w = world();
    if (w.takeFailure("GKGameCenterViewController.init")) return nullptr;
    return std::make_shared<SimGameCenterViewController>(w.shared_from_this());
}

GameCenterViewControllerPtr SimPlatform::newGameCenterViewControllerWithState(int64_t state) {
    World& w = world();
    // The initializer came with macOS 11.0; before it there is nothing to call.
    if (w.machine.version.major < 11) return nullptr;
    // Asked after the version test, so a call on an older system returns without consulting the
    // failures set up for this initializer.
    if (w.takeFailure("GKGameCenterViewController.initWithState")) return nullptr;
    return std::make_shared<SimGameCenterViewController>(w.shared_from_this(), state);
}

std::shared_ptr<DialogController> SimPlatform::sharedDialogController() { return world().dialogController; }

std::shared_ptr<AccessPoint> SimPlatform::sharedAccessPoint() {
    World& w = world();
    // Callers must expect null here: a system version without the access point class has no shared
    // object to give.
    return hasAccessPointClass(w.machine.version) ? w.accessPoint : nullptr;
}

}  // namespace platform::sim
