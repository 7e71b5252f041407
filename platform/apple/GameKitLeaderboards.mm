// GameKit on a Mac: leaderboards of both interface generations, their entries, the older query and
// its scores, loads and submissions.

#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

namespace {

// Anything GameKit does not document as valid (isValidRange, isValidPlayerScope, the three time
// scopes) is answered as an invalid parameter before it reaches GameKit: the older query raises an
// exception for an invalid range.
bool validTimeScope(int64_t scope) {
    return scope == GKLeaderboardTimeScopeToday || scope == GKLeaderboardTimeScopeWeek ||
           scope == GKLeaderboardTimeScopeAllTime;
}

ErrorPtr invalidParameter(const std::string& what) { return gameKitError(kGKErrorInvalidParameter, what); }
ErrorPtr needsBigSur(const char* method) {
    return gameKitError(kGKErrorNotSupported, std::string(method) + " needs macOS 11.0 or later.");
}

// ---- Entries (11.0) -----------------------------------------------------------------------------

class QZ_AVAILABLE_BIG_SUR AppleLeaderboardEntry final : public LeaderboardEntry, public Backed {
public:
    explicit AppleLeaderboardEntry(GKLeaderboardEntry* _Nonnull entry) : m_entry(entry) {}
    id _Nullable object() const override { return m_entry; }
    uint64_t context() const override { return m_entry.context; }
    OptionalDate date() const override { return toDate(m_entry.date); }
    std::optional<std::string> formattedScore() const override { return toString(m_entry.formattedScore); }
    int64_t rank() const override { return m_entry.rank; }
    int64_t score() const override { return m_entry.score; }
    PlayerPtr player() const override { return wrapPlayer(m_entry.player); }

private:
    GKLeaderboardEntry* _Nonnull m_entry;
};

QZ_AVAILABLE_BIG_SUR LeaderboardEntryPtr wrapEntry(GKLeaderboardEntry* _Nullable entry) {
    if (![entry isKindOfClass:[GKLeaderboardEntry class]]) return nullptr;
    return std::make_shared<AppleLeaderboardEntry>(entry);
}

QZ_AVAILABLE_BIG_SUR std::optional<std::vector<LeaderboardEntryPtr>> wrapEntries(NSArray* _Nullable entries) {
    return wrapEach(entries, [](id entry) { return wrapEntry(entry); });
}

// ---- Leaderboards -------------------------------------------------------------------------------

Identities<Leaderboard>& leaderboards() {
    static auto* const identities = new Identities<Leaderboard>();
    return *identities;
}

LeaderboardPtr wrapLeaderboard(GKLeaderboard* _Nullable leaderboard);

class AppleLeaderboard final : public Leaderboard, public Backed {
public:
    explicit AppleLeaderboard(GKLeaderboard* _Nonnull leaderboard) : m_leaderboard(leaderboard) {}
    ~AppleLeaderboard() override { leaderboards().forget((__bridge const void*)m_leaderboard); }
    id _Nullable object() const override { return m_leaderboard; }

    std::optional<std::string> baseLeaderboardID() const override {
        if (@available(macOS 11.0, *)) return toString(m_leaderboard.baseLeaderboardID);
        return std::nullopt;
    }
    QZ_DEPRECATED_USE_BEGIN
    std::optional<std::string> identifier() const override { return toString(m_leaderboard.identifier); }
    QZ_DEPRECATED_USE_END
    std::optional<std::string> title() const override { return toString(m_leaderboard.title); }
    std::optional<std::string> groupIdentifier() const override { return toString(m_leaderboard.groupIdentifier); }
    int64_t type() const override {
        if (@available(macOS 11.0, *)) return m_leaderboard.type;
        return kGKLeaderboardTypeClassic;
    }
    OptionalDate startDate() const override {
        if (@available(macOS 11.0, *)) return toDate(m_leaderboard.startDate);
        return std::nullopt;
    }
    OptionalDate nextStartDate() const override {
        if (@available(macOS 11.0, *)) return toDate(m_leaderboard.nextStartDate);
        return std::nullopt;
    }
    double duration() const override {
        if (@available(macOS 11.0, *)) return m_leaderboard.duration;
        return 0;
    }

    void loadPreviousOccurrence(LeaderboardHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        if (@available(macOS 11.0, *)) {
            GKLeaderboard* leaderboard = m_leaderboard;
            const auto raised = guarded("[GKLeaderboard loadPreviousOccurrenceWithCompletionHandler:]", ^{
                [leaderboard loadPreviousOccurrenceWithCompletionHandler:^(GKLeaderboard* previous, NSError* error) {
                    onMainQueue(^{
                        (void)leaderboard;
                        ErrorPtr failure = toError(error);
                        done->run(failure ? nullptr : wrapLeaderboard(previous), failure);
                    });
                }];
            });
            if (raised) answerLater(done, LeaderboardPtr(), raisedGameKitError(*raised));
            return;
        }
        answerLater(done, LeaderboardPtr(), needsBigSur("loadPreviousOccurrenceWithCompletionHandler:"));
    }

    void loadImage(ImageHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKLeaderboard* leaderboard = m_leaderboard;
        const auto raised = guarded("[GKLeaderboard loadImageWithCompletionHandler:]", ^{
            [leaderboard loadImageWithCompletionHandler:^(NSImage* image, NSError* error) {
                onMainQueue(^{
                    (void)leaderboard;
                    ErrorPtr failure = toError(error);
                    done->run(failure ? nullptr : wrapImage(image), failure);
                });
            }];
        });
        if (raised) answerLater(done, ImagePtr(), raisedGameKitError(*raised));
    }

    void submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                     ErrorHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKPlayer* gameKitPlayer = objectOf<GKPlayer>(player);
        if (!gameKitPlayer) {
            answerLater(done, invalidParameter("A score is submitted for a player Game Center gave."));
            return;
        }
        if (@available(macOS 11.0, *)) {
            GKLeaderboard* leaderboard = m_leaderboard;
            const auto raised = guarded("[GKLeaderboard submitScore:context:player:completionHandler:]", ^{
                [leaderboard submitScore:score
                                 context:context
                                  player:gameKitPlayer
                       completionHandler:^(NSError* error) {
                           onMainQueue(^{
                               (void)leaderboard;
                               done->run(toError(error));
                           });
                       }];
            });
            if (raised) answerLater(done, raisedGameKitError(*raised));
            return;
        }
        answerLater(done, needsBigSur("submitScore:context:player:completionHandler:"));
    }

    void loadEntriesForPlayerScope(int64_t playerScope, int64_t timeScope, Range range,
                                   EntriesForPlayerScopeHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        if (!isValidPlayerScope(playerScope) || !validTimeScope(timeScope) || !isValidRange(range)) {
            answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(), int64_t{0},
                        invalidParameter("Scopes are GameKit's; ranks start at 1 and at most 100 come at a time."));
            return;
        }
        if (@available(macOS 11.0, *)) {
            NSRange ranks{static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)};
            GKLeaderboard* leaderboard = m_leaderboard;
            const auto raised = guarded("[GKLeaderboard loadEntriesForPlayerScope:timeScope:range:completionHandler:]", ^{
                [leaderboard loadEntriesForPlayerScope:static_cast<GKLeaderboardPlayerScope>(playerScope)
                                             timeScope:static_cast<GKLeaderboardTimeScope>(timeScope)
                                                 range:ranks
                                     completionHandler:^(GKLeaderboardEntry* localPlayerEntry,
                                                         NSArray<GKLeaderboardEntry*>* entries,
                                                         NSInteger totalPlayerCount, NSError* error) {
                                         onMainQueue(^{
                                             (void)leaderboard;
                                             if (ErrorPtr failure = toError(error)) {
                                                 done->run(nullptr, std::nullopt, 0, failure);
                                             } else {
                                                 done->run(wrapEntry(localPlayerEntry), wrapEntries(entries),
                                                           static_cast<int64_t>(totalPlayerCount), nullptr);
                                             }
                                         });
                                     }];
            });
            if (raised) {
                answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(), int64_t{0},
                            raisedGameKitError(*raised));
            }
            return;
        }
        answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(), int64_t{0},
                    needsBigSur("loadEntriesForPlayerScope:timeScope:range:completionHandler:"));
    }

    void loadEntriesForPlayers(const std::vector<PlayerPtr>& players, int64_t timeScope,
                               EntriesForPlayersHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        if (!validTimeScope(timeScope)) {
            answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(),
                        invalidParameter("The time scope is 0 (today), 1 (week) or 2 (all time)."));
            return;
        }
        if (@available(macOS 11.0, *)) {
            GKLeaderboard* leaderboard = m_leaderboard;
            NSArray<GKPlayer*>* gameKitPlayers = toGKPlayers(players);
            const auto raised = guarded("[GKLeaderboard loadEntriesForPlayers:timeScope:completionHandler:]", ^{
                [leaderboard loadEntriesForPlayers:gameKitPlayers
                                         timeScope:static_cast<GKLeaderboardTimeScope>(timeScope)
                                 completionHandler:^(GKLeaderboardEntry* localPlayerEntry,
                                                     NSArray<GKLeaderboardEntry*>* entries, NSError* error) {
                                     onMainQueue(^{
                                         (void)leaderboard;
                                         if (ErrorPtr failure = toError(error)) {
                                             done->run(nullptr, std::nullopt, failure);
                                         } else {
                                             done->run(wrapEntry(localPlayerEntry), wrapEntries(entries), nullptr);
                                         }
                                     });
                                 }];
            });
            if (raised) {
                answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(),
                            raisedGameKitError(*raised));
            }
            return;
        }
        answerLater(done, LeaderboardEntryPtr(), std::optional<std::vector<LeaderboardEntryPtr>>(),
                    needsBigSur("loadEntriesForPlayers:timeScope:completionHandler:"));
    }

private:
    GKLeaderboard* _Nonnull m_leaderboard;
};

LeaderboardPtr wrapLeaderboard(GKLeaderboard* leaderboard) {
    if (![leaderboard isKindOfClass:[GKLeaderboard class]]) return nullptr;
    return leaderboards().wrap(leaderboard, [&] { return std::make_shared<AppleLeaderboard>(leaderboard); });
}

std::optional<std::vector<LeaderboardPtr>> wrapLeaderboards(NSArray* _Nullable list) {
    return wrapEach(list, [](id leaderboard) { return wrapLeaderboard(leaderboard); });
}

void deliverLeaderboards(const std::shared_ptr<Completion<LeaderboardsHandler>>& done, NSArray* _Nullable list,
                         NSError* _Nullable error) {
    if (ErrorPtr failure = toError(error)) {
        done->run(std::nullopt, failure);
    } else {
        done->run(wrapLeaderboards(list), nullptr);
    }
}

// ---- The older interface: scores and the query ----------------------------------------------------

// Before macOS 11.0 only.
QZ_DEPRECATED_USE_BEGIN

class AppleScore final : public Score, public Backed {
public:
    explicit AppleScore(GKScore* _Nonnull score) : m_score(score) {}
    id _Nullable object() const override { return m_score; }

    std::string leaderboardIdentifier() const override {
        return toString(m_score.leaderboardIdentifier).value_or(std::string());
    }
    void setContext(uint64_t context) override { m_score.context = context; }
    void setValue(int64_t value) override { m_score.value = value; }
    uint64_t context() const override { return m_score.context; }
    int64_t value() const override { return m_score.value; }
    std::optional<std::string> formattedValue() const override { return toString(m_score.formattedValue); }
    int64_t rank() const override { return m_score.rank; }
    OptionalDate date() const override { return toDate(m_score.date); }
    PlayerPtr player() const override { return wrapPlayer(m_score.player); }

private:
    GKScore* _Nonnull m_score;
};

std::optional<std::vector<ScorePtr>> wrapScores(NSArray* _Nullable scores) {
    return wrapEach(scores, [](id score) {
        return [score isKindOfClass:[GKScore class]] ? ScorePtr(std::make_shared<AppleScore>(score)) : nullptr;
    });
}

class AppleLeaderboardQuery final : public LeaderboardQuery, public Backed {
public:
    AppleLeaderboardQuery(GKLeaderboard* _Nonnull query, bool forChosenPlayers)
        : m_query(query), m_forChosenPlayers(forChosenPlayers) {}
    id _Nullable object() const override { return m_query; }

    void setPlayerScope(int64_t playerScope) override {
        m_validPlayerScope = isValidPlayerScope(playerScope);
        if (m_validPlayerScope) m_query.playerScope = static_cast<GKLeaderboardPlayerScope>(playerScope);
    }
    void setTimeScope(int64_t timeScope) override {
        m_validTimeScope = validTimeScope(timeScope);
        if (m_validTimeScope) m_query.timeScope = static_cast<GKLeaderboardTimeScope>(timeScope);
    }
    void setIdentifier(const std::string& identifier) override { m_query.identifier = toNSString(identifier); }
    // GameKit raises an exception for an invalid range: it is kept from GameKit and answered at the load.
    void setRange(Range range) override {
        m_validRange = isValidRange(range);
        if (!m_validRange) return;
        GKLeaderboard* query = m_query;
        const NSRange ranks{static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)};
        // Should GameKit still refuse a range we take for valid, the load answers it as invalid.
        m_validRange = !guarded("[GKLeaderboard setRange:]", ^{
            query.range = ranks;
        });
    }

    void loadScores(ScoresHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        // A query for chosen players has no range or player scope.
        const bool valid = m_validTimeScope && (m_forChosenPlayers || (m_validRange && m_validPlayerScope));
        if (!valid) {
            answerLater(done, std::optional<std::vector<ScorePtr>>(),
                        invalidParameter("Scopes are GameKit's; ranks start at 1 and at most 100 come at a time."));
            return;
        }
        GKLeaderboard* query = m_query;
        const auto raised = guarded("[GKLeaderboard loadScoresWithCompletionHandler:]", ^{
            [query loadScoresWithCompletionHandler:^(NSArray<GKScore*>* scores, NSError* error) {
                onMainQueue(^{
                    (void)query;
                    if (ErrorPtr failure = toError(error)) {
                        done->run(std::nullopt, failure);
                    } else {
                        done->run(wrapScores(scores), nullptr);
                    }
                });
            }];
        });
        if (raised) answerLater(done, std::optional<std::vector<ScorePtr>>(), raisedGameKitError(*raised));
    }

    uint64_t maxRange() const override { return m_query.maxRange; }

private:
    GKLeaderboard* _Nonnull m_query;
    bool m_forChosenPlayers;
    bool m_validRange = true;
    bool m_validPlayerScope = true;
    bool m_validTimeScope = true;
};

QZ_DEPRECATED_USE_END

}  // namespace

// ---- The framework -------------------------------------------------------------------------------

void ApplePlatform::loadLeaderboardsWithIDs(const std::optional<std::vector<std::string>>& leaderboardIDs,
                                            LeaderboardsHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    if (@available(macOS 11.0, *)) {
        NSArray<NSString*>* identifiers = leaderboardIDs ? toNSStrings(*leaderboardIDs) : nil;
        const auto raised = guarded("[GKLeaderboard loadLeaderboardsWithIDs:completionHandler:]", ^{
            [GKLeaderboard loadLeaderboardsWithIDs:identifiers
                                 completionHandler:^(NSArray<GKLeaderboard*>* list, NSError* error) {
                                     onMainQueue(^{
                                         deliverLeaderboards(done, list, error);
                                     });
                                 }];
        });
        if (raised) answerLater(done, std::optional<std::vector<LeaderboardPtr>>(), raisedGameKitError(*raised));
        return;
    }
    answerLater(done, std::optional<std::vector<LeaderboardPtr>>(), needsBigSur("loadLeaderboardsWithIDs:completionHandler:"));
}

// The older interface: before macOS 11.0 only.
QZ_DEPRECATED_USE_BEGIN

void ApplePlatform::loadLeaderboards(LeaderboardsHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKLeaderboard loadLeaderboardsWithCompletionHandler:]", ^{
        [GKLeaderboard loadLeaderboardsWithCompletionHandler:^(NSArray<GKLeaderboard*>* list, NSError* error) {
            onMainQueue(^{
                deliverLeaderboards(done, list, error);
            });
        }];
    });
    if (raised) answerLater(done, std::optional<std::vector<LeaderboardPtr>>(), raisedGameKitError(*raised));
}

QZ_DEPRECATED_USE_END

void ApplePlatform::submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                                const std::vector<std::string>& leaderboardIDs, ErrorHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    GKPlayer* gameKitPlayer = objectOf<GKPlayer>(player);
    if (!gameKitPlayer || leaderboardIDs.empty()) {
        answerLater(done, invalidParameter("A score is submitted for a player Game Center gave, to a leaderboard."));
        return;
    }
    if (@available(macOS 11.0, *)) {
        NSArray<NSString*>* identifiers = toNSStrings(leaderboardIDs);
        const auto raised = guarded("[GKLeaderboard submitScore:context:player:leaderboardIDs:completionHandler:]", ^{
            [GKLeaderboard submitScore:score
                               context:context
                                player:gameKitPlayer
                        leaderboardIDs:identifiers
                     completionHandler:^(NSError* error) {
                         onMainQueue(^{
                             done->run(toError(error));
                         });
                     }];
        });
        if (raised) answerLater(done, raisedGameKitError(*raised));
        return;
    }
    answerLater(done, needsBigSur("submitScore:context:player:leaderboardIDs:completionHandler:"));
}

QZ_DEPRECATED_USE_BEGIN

LeaderboardQueryPtr ApplePlatform::newLeaderboardQuery() {
    GKLeaderboard* query = [[GKLeaderboard alloc] init];
    return query ? std::make_shared<AppleLeaderboardQuery>(query, false) : nullptr;
}

LeaderboardQueryPtr ApplePlatform::newLeaderboardQueryWithPlayers(const std::vector<PlayerPtr>& players) {
    NSArray<GKPlayer*>* gameKitPlayers = toGKPlayers(players);
    // No query (as for a failed initialiser) when GameKit refuses the players with an exception.
    GKLeaderboard* query = guarded("[GKLeaderboard initWithPlayers:]", nil, ^GKLeaderboard* {
        return [[GKLeaderboard alloc] initWithPlayers:gameKitPlayers];
    });
    return query ? std::make_shared<AppleLeaderboardQuery>(query, true) : nullptr;
}

ScorePtr ApplePlatform::newScore(const std::string& leaderboardIdentifier, const PlayerPtr& player) {
    // A score made without a player is the local player's.
    GKPlayer* gameKitPlayer = objectOf<GKPlayer>(player ? player : PlayerPtr(localPlayer()));
    if (!gameKitPlayer) return nullptr;
    GKScore* score = [[GKScore alloc] initWithLeaderboardIdentifier:toNSString(leaderboardIdentifier)
                                                             player:gameKitPlayer];
    return score ? std::make_shared<AppleScore>(score) : nullptr;
}

void ApplePlatform::reportScores(const std::vector<ScorePtr>& scores, ErrorHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSMutableArray<GKScore*>* gameKitScores = [NSMutableArray arrayWithCapacity:scores.size()];
    for (const ScorePtr& score : scores) {
        GKScore* gameKitScore = objectOf<GKScore>(score);
        if (!gameKitScore) {
            answerLater(done, invalidParameter("Scores are reported as GameKit made them."));
            return;
        }
        guarded("[NSMutableArray addObject:]", ^{
            [gameKitScores addObject:gameKitScore];
        });
    }
    const auto raised = guarded("[GKScore reportScores:withCompletionHandler:]", ^{
        [GKScore reportScores:gameKitScores
            withCompletionHandler:^(NSError* error) {
                onMainQueue(^{
                    done->run(toError(error));
                });
            }];
    });
    if (raised) answerLater(done, raisedGameKitError(*raised));
}

QZ_DEPRECATED_USE_END

}  // namespace platform::apple
