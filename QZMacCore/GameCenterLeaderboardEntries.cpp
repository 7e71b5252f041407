// Entry loading: a range of a scope's ranks, or the entries of chosen players, of a loaded leaderboard
// or loaded previous occurrence. Every entry reaches the game as its entry properties join, and its
// player is registered under that join in place of the players of the previous load of that kind.
// Before macOS 11.0 two score queries of the older interface stand in for the entry interface.

#include "QZMacCore/GameCenterLeaderboardEntries.h"
#include "QZMacCore/ThreadGuard.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/EntryBatches.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// A missing local player counts as not authenticated. The platform is asked again on each call, so
// a request sees the sign-in state of its own moment rather than a remembered one.
bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr localPlayer = platform::current().localPlayer();
    return localPlayer && localPlayer->isAuthenticated();
}

// ---- what the four completion variants read, send and log ----

// How one interface generation's answer is read: entries from macOS 11.0 on, score objects before.
// A score object names two of the properties differently; the older generation also reads a
// player's game player ID through the registry (which tests the system version) and keys a
// leaderboard by its identifier rather than its base leaderboard ID.
template <class Item>
struct Reading {
    std::optional<std::string> (Item::*formattedScore)() const;
    int64_t (Item::*score)() const;
    void (*append)(std::string& out, const Item* item, bool isLocalPlayer);
    bool isMacOS11Interface;
};

constexpr Reading<platform::LeaderboardEntry> kEntries{&platform::LeaderboardEntry::formattedScore,
                                                       &platform::LeaderboardEntry::score,
                                                       &AppendEntryPropertiesJoin, true};
constexpr Reading<platform::Score> kScores{&platform::Score::formattedValue, &platform::Score::value,
                                           &AppendEntryPropertiesJoin, false};

// A line about one entry: its context, date, formatted score, rank and score.
using ItemLine =
    FormatString<uint64_t, std::optional<std::string>, std::optional<std::string>, int64_t, int64_t>;
// A line about an entry's player: game player ID and display name.
using PlayerLine = FormatString<std::optional<std::string>, std::optional<std::string>>;
// The closing line of a player-scope load (entries, leaderboard ID) and of a chosen-player load
// (entries, players requested, leaderboard ID).
using ScopeClosingLine = FormatString<uint64_t, std::optional<std::string>>;
using PlayersClosingLine = FormatString<uint64_t, uint64_t, std::optional<std::string>>;

// One variant: the reading of its generation, the events of its load kind and its lines. The kind
// is told by the closing line: only a chosen-player load counts the players it asked for.
template <class Item, class ClosingLine>
struct Variant {
    // Worked out from the type at compile time, so that if constexpr can use it. Any closing line
    // type other than ScopeClosingLine makes the variant a chosen-player one.
    static constexpr bool kIsPlayerScope = std::is_same_v<ClosingLine, ScopeClosingLine>;

    // The four constants below fill these members by position. Neighbours of the same type, such
    // as the three event names or the two item lines, can be swapped without a compile error, and
    // the game would then get the wrong event.
    Reading<Item> reading;
    const char* localEntryEvent;
    const char* entryEvent;
    const char* completedEvent;
    const char* errorLine;  // logged with the platform's error
    ItemLine localEntryLine;
    ItemLine entryLine;
    PlayerLine playerLine;
    ClosingLine closingLine;
};

// The placeholders of both item lines stand in the order in which LogItem passes its values:
// context, date, formatted score, rank, score. A reordered text needs the same change in LogItem
// and in the other three variants.
constexpr Variant<platform::LeaderboardEntry, ScopeClosingLine> kPlayerScopeEntries{
    kEntries,
    "LoadLocalEntryForPlayerScope",
    "LoadEntryForPlayerScope",
    "LoadEntriesForPlayerScopeCompleted",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Operation finished with an error.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - localPlayerEntry.context:%lu "
    "localPlayerEntry.date:%@ localPlayerEntry.formattedScore:%@ localPlayerEntry.rank:%ld "
    "localPlayerEntry.score:%ld.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - leaderboardEntry.context:%lu "
    "leaderboardEntry.date:%@ leaderboardEntry.formattedScore:%@ leaderboardEntry.rank:%ld "
    "leaderboardEntry.score:%ld.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - player.gamePlayerID:%@ "
    "player.displayName:%@.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Entries %lu loaded for leaderboard %@.",
};

// The event names equal those of kPlayerScopeEntries, so the game handles one set of events
// whichever interface answered. Just the reading and the log texts differ.
constexpr Variant<platform::Score, ScopeClosingLine> kPlayerScopeScores{
    kScores,
    "LoadLocalEntryForPlayerScope",
    "LoadEntryForPlayerScope",
    "LoadEntriesForPlayerScopeCompleted",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayerScope - Operation finished with an error.",
    "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - localScore.context:%lu "
    "localScore.date:%@ localScore.formattedValue:%@ localScore.rank:%ld localScore.value:%ld.",
    "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - score.context:%lu score.date:%@ "
    "score.formattedValue:%@ score.rank:%ld score.value:%ld.",
    "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - player.gamePlayerID:%@ "
    "player.displayName:%@.",
    "[GameCenterLeaderboard] [Native] loadScoresWithCompletionHandler - Scores %lu loaded for leaderboard "
    "%@.",
};

// The closing line takes three values, entries loaded, players requested and leaderboard ID. Its
// type is what makes this a chosen-player variant, which leaves the stored total player count
// alone.
constexpr Variant<platform::LeaderboardEntry, PlayersClosingLine> kPlayersEntries{
    kEntries,
    "LoadLocalEntryForPlayers",
    "LoadEntryForPlayers",
    "LoadEntriesForPlayersCompleted",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - Operation finished with an error.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - localPlayerEntry.context:%lu "
    "localPlayerEntry.date:%@ localPlayerEntry.formattedScore:%@ localPlayerEntry.rank:%ld "
    "localPlayerEntry.score:%ld.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - leaderboardEntry.context:%lu "
    "leaderboardEntry.date:%@ leaderboardEntry.formattedScore:%@ leaderboardEntry.rank:%ld "
    "leaderboardEntry.score:%ld.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - player.gamePlayerID:%@ player.displayName:%@.",
    "[GameCenterLeaderboard] [Native] loadEntriesForPlayers - Entries %lu loaded of players %lu for "
    "leaderboard %@.",
};

// Sends the same events as kPlayersEntries, while the items are read as score objects and the
// leaderboard is keyed by its identifier.
constexpr Variant<platform::Score, PlayersClosingLine> kPlayersScores{
    kScores,
    "LoadLocalEntryForPlayers",
    "LoadEntryForPlayers",
    "LoadEntriesForPlayersCompleted",
    "[GameCenterLeaderboard] [Native] loadScoresForPlayers - Operation finished with an error.",
    "[GameCenterLeaderboard] [Native] loadScoresForPlayers - localScore.context:%lu localScore.date:%@ "
    "localScore.formattedValue:%@ localScore.rank:%ld localScore.value:%ld.",
    "[GameCenterLeaderboard] [Native] loadScoresForPlayers - score.context:%lu score.date:%@ "
    "score.formattedValue:%@ score.rank:%ld score.value:%ld.",
    "[GameCenterLeaderboard] [Native] loadScoresForPlayers - player.gamePlayerID:%@ player.displayName:%@.",
    "[GameCenterLeaderboard] [Native] loadScoresForPlayers - Scores %lu loaded of players %lu for "
    "leaderboard %@.",
};

// Logs one entry or score. The two properties whose names differ between the generations are read
// through the member pointers, the other three by names that both types share.
template <class Item>
void LogItem(const ItemLine& line, const Reading<Item>& reading, const Item& item) {
    QZOutput::Log(line, item.context(), platform::dateDescription(item.date()),
                  (item.*reading.formattedScore)(), item.rank(), (item.*reading.score)());
}

// The unnamed parameter takes the requested player count and drops it. Both overloads accept the
// same arguments, so ProcessCompletion makes one call and the type of the line picks the overload.
void LogClosing(const ScopeClosingLine& line, uint64_t entryCount, uint64_t,
                const std::optional<std::string>& leaderboardID) {
    QZOutput::Log(line, entryCount, leaderboardID);
}
void LogClosing(const PlayersClosingLine& line, uint64_t entryCount, uint64_t requestedPlayerCount,
                const std::optional<std::string>& leaderboardID) {
    QZOutput::Log(line, entryCount, requestedPlayerCount, leaderboardID);
}

// The development lines of one entry: the entry's, then its player's.
template <class Item, class ClosingLine>
void LogEntry(const Variant<Item, ClosingLine>& variant, const Item& item, const platform::PlayerPtr& player) {
    LogItem(variant.entryLine, variant.reading, item);
    std::optional<std::string> gamePlayerID;
    std::optional<std::string> displayName;
    if (player) {
        gamePlayerID = variant.reading.isMacOS11Interface ? player->gamePlayerID()
                                                          : GameCenterLocalPlayer::getGamePlayerID(player);
        displayName = player->displayName();
    }
    QZOutput::Log(variant.playerLine, gamePlayerID, displayName);
}

// A completion's joins and players, kept from load to load so that their texts' room is reused.
// The plug-in serves one thread; a completion that starts while another is being handled (from the
// game's callback) gets buffers of its own. Not thread_local: a thread-local object with a destructor
// keeps the library loaded after the game unloads it.
struct JoinBuffers {
    std::vector<std::string> joins;
    std::vector<platform::PlayerPtr> players;
    bool inUse = false;
};
JoinBuffers t_joinBuffers;

// Picks one of four separate caches, by load kind and by current or previous occurrence. A
// chosen-player load therefore leaves the players registered by a player-scope load in place, even
// for the same leaderboard. The result is a reference to the stored optional itself, not a copy,
// so what is put into it is still there for the next load.
std::optional<PlayerIdentifierCache>& CacheFor(bool isPlayerScope, bool isPreviousOccurrence) {
    if (isPlayerScope) {
        return isPreviousOccurrence ? m_previousLoadEntriesForPlayerScopePlayerIdentifiers
                                    : m_loadEntriesForPlayerScopePlayerIdentifiers;
    }
    return isPreviousOccurrence ? m_previousLoadEntriesForPlayersPlayerIdentifiers
                                : m_loadEntriesForPlayersPlayerIdentifiers;
}

// The one completion of the four variants. requestedPlayerCount counts for chosen-player loads only,
// totalPlayerCount for player-scope loads only.
template <class Item, class ClosingLine>
void ProcessCompletion(const Variant<Item, ClosingLine>& variant, int32_t hashCode,
                       const platform::LeaderboardPtr& leaderboard, bool isPreviousOccurrence,
                       uint64_t requestedPlayerCount, const std::shared_ptr<Item>& localPlayerItem,
                       const std::optional<std::vector<std::shared_ptr<Item>>>& items,
                       int64_t totalPlayerCount, const platform::ErrorPtr& error) {
    constexpr bool kIsPlayerScope = Variant<Item, ClosingLine>::kIsPlayerScope;
    const Reading<Item>& reading = variant.reading;

    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    if (error) {
        // A failed load changes nothing: the last successful load's count and players stay.
        QZOutput::LogError(variant.errorLine, error);
        SendLeaderboardEvent(variant.completedEvent, "false");
        return;
    }
    if constexpr (kIsPlayerScope) m_lastLoadEntriesForPlayerScopeTotalPlayerCount = totalPlayerCount;

    // Only a local entry with a formatted score counts; its rank flags the entries it ties with.
    // It is sent but not registered: the local player is registered under its game player ID.
    int64_t localRank = 0;
    if (localPlayerItem && ((*localPlayerItem).*reading.formattedScore)()) {
        if (QZOutput::IsDevelopmentBuild()) LogItem(variant.localEntryLine, reading, *localPlayerItem);
        localRank = localPlayerItem->rank();
        std::string join;
        reading.append(join, localPlayerItem.get(), true);
        SendLeaderboardEvent(variant.localEntryEvent, join);
    }

    const std::optional<std::string> leaderboardID =
        !leaderboard
            ? std::nullopt
            : (reading.isMacOS11Interface ? leaderboard->baseLeaderboardID() : leaderboard->identifier());
    PlayerIdentifierListPtr cachedIdentifiers = GameCenterLeaderboard::tryGetOrNewCachedIdentifiers(
        CacheFor(kIsPlayerScope, isPreviousOccurrence), leaderboardID.value_or(std::string()));

    if (!items || !PlayerTurnover::Available()) {
        // The registry is not in place (or there are no entries): the previous players leave one by
        // one, each with what the registry says of it, and the new ones come one by one.
        GameCenterLeaderboard::removeCachedPlayerIdentifiers(cachedIdentifiers);
        if (items) {
            if (cachedIdentifiers) cachedIdentifiers->reserve(items->size());
            std::optional<entry_batches::Batch> batch;
            if (entry_batches::Enabled()) batch.emplace(items->size());
            for (const auto& item : *items) {
                if (!item) continue;
                platform::PlayerPtr player = item->player();
                if (QZOutput::IsDevelopmentBuild()) LogEntry(variant, *item, player);
                const bool isLocalPlayer = localRank != 0 && item->rank() == localRank;
                std::string join;
                reading.append(join, item.get(), isLocalPlayer);
                if (cachedIdentifiers) cachedIdentifiers->push_back(join);
                platform::PlayerPtr registered = GameCenterLocalPlayer::addPlayer(player, join);
                if (batch) {
                    batch->add(join, registered);
                } else {
                    SendLeaderboardEntryEvent(variant.entryEvent, join);
                }
            }
            if (batch) batch->deliver(variant.entryEvent);
        }
    } else {
        // The same outcome, the way a load that repeats or revises its previous page costs least: all
        // joins first, then the previous players that no join names again for the same player leave,
        // then each entry is registered and sent in turn.
        JoinBuffers own;
        JoinBuffers& buffers = t_joinBuffers.inUse ? own : t_joinBuffers;
        buffers.inUse = true;
        struct Release {
            JoinBuffers& buffers;
            // The players are let go of with the load: the registry alone decides who stays.
            ~Release() {
                buffers.players.clear();
                buffers.inUse = false;
            }
        } release{buffers};
        std::vector<std::string>& joins = buffers.joins;
        std::vector<platform::PlayerPtr>& players = buffers.players;
        const std::vector<std::string> none;
        PlayerTurnover turnover(cachedIdentifiers ? *cachedIdentifiers : none, items->size());
        size_t count = 0;
        players.clear();
        players.reserve(items->size());
        for (const auto& item : *items) {
            if (!item) continue;
            if (joins.size() == count) joins.emplace_back();
            std::string& join = joins[count++];
            join.clear();
            reading.append(join, item.get(), localRank != 0 && item->rank() == localRank);
            players.push_back(item->player());
            turnover.Name(join, players.back().get());
        }
        turnover.Sweep();
        if (cachedIdentifiers) cachedIdentifiers->assign(joins.begin(), joins.begin() + count);

        std::optional<entry_batches::Batch> batch;
        if (entry_batches::Enabled()) batch.emplace(count);
        size_t at = 0;
        for (const auto& item : *items) {
            if (!item) continue;
            const std::string& join = joins[at];
            const platform::PlayerPtr& player = players[at];
            ++at;
            if (QZOutput::IsDevelopmentBuild()) LogEntry(variant, *item, player);
            const platform::PlayerPtr& registered = turnover.Add(player, join);
            if (batch) {
                batch->add(join, registered);
            } else {
                SendLeaderboardEntryEvent(variant.entryEvent, join);
            }
        }
        if (batch) batch->deliver(variant.entryEvent);
    }

    if (QZOutput::IsDevelopmentBuild()) {
        LogClosing(variant.closingLine, items ? items->size() : 0, requestedPlayerCount, leaderboardID);
    }
    SendLeaderboardEvent(variant.completedEvent, "true");
}

// The older loaders' stand-in answer when the platform makes no query object: the request still ends,
// with "false", instead of leaving the game waiting for a completion that never comes.
platform::ErrorPtr NoQueryError() {
    // The error takes the same path as one from the platform: the loader hands it to its
    // completion handler, and ProcessCompletion logs it and sends "false".
    return platform::makeError(
        "QZMacCoreErrorDomain", -1,
        {{platform::kLocalizedDescriptionKey, "The platform gave no leaderboard query."}});
}

// The first query of both older loaders: the local player's own score, when exactly one came back.
void LoadLocalPlayerScore(
    const platform::LocalPlayerPtr& localPlayer, const std::string& leaderboardID, int64_t timeScope,
    std::function<void(platform::ScorePtr localPlayerScore, platform::ErrorPtr error)> then) {
    // The query is limited to a list of one player, so a normal answer holds at most one score.
    // LocalPlayerScoreOf relies on this.
    platform::LeaderboardQueryPtr query =
        platform::current().newLeaderboardQueryWithPlayers({platform::PlayerPtr(localPlayer)});
    // Here the continuation runs at once, before this function returns. With a query it runs from
    // the query's handler instead, so callers must not count on either timing.
    if (!query) return then(nullptr, NoQueryError());
    query->setTimeScope(timeScope);
    query->setIdentifier(leaderboardID);
    // Each handler keeps its query alive until it has run, then lets it go.
    query->loadScores([query, then = std::move(then)](std::optional<std::vector<platform::ScorePtr>> scores,
                                                      platform::ErrorPtr error) mutable {
        // The handler holds the query, and the query may hold the handler, so a captured pointer
        // left in place could keep both alive. Moving it into a local releases it when the handler
        // returns, and needs the lambda to be mutable.
        const platform::LeaderboardQueryPtr finished = std::move(query);
        if (error) return then(nullptr, std::move(error));
        // No score, or more than one, gives a null score without an error. A local player who has
        // no score on the leaderboard therefore doesn't stop the second query.
        then(LocalPlayerScoreOf(scores), nullptr);
    });
}

// Fields of an entry properties join.
constexpr size_t kEntryJoinFieldCount = 6;

// Must match the completedEvent of kPlayerScopeEntries and kPlayerScopeScores, so that a request
// refused early ends with the same event as one the platform answered.
constexpr const char* kLoadEntriesForPlayerScopeCompleted = "LoadEntriesForPlayerScopeCompleted";
// Must match the completedEvent of kPlayersEntries and kPlayersScores, for the same reason.
constexpr const char* kLoadEntriesForPlayersCompleted = "LoadEntriesForPlayersCompleted";

// The first checks of both requests, in this order: false after the refusal's line. The lines of
// both requests name the player-scope operation, as the game's scripts expect them.
bool IsReadyToLoadEntries() {
    // Tested before authentication, so when neither condition holds the game gets the
    // not-initialized error and not the other one.
    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - GameCenterLeaderboard is not "
            "initialised yet.");
        return false;
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player is not authenticated "
            "to GC.");
        return false;
    }
    return true;
}

// The loaded leaderboard or previous occurrence (isPreviousOccurrence tells which) a request names,
// or null after the refusal's line.
platform::LeaderboardPtr FindRequestedLeaderboard(const char* propertiesJoinToIdentifyLeaderboard,
                                                  bool& isPreviousOccurrence) {
    // The pointer is tested before NSStringFromUnityString sees it. On this path
    // isPreviousOccurrence isn't written, which is why both callers set it to false beforehand.
    if (propertiesJoinToIdentifyLeaderboard == nullptr) {
        QZOutput::LogRefusal(kPluginErrorMissingArgument,
                             "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - "
                             "propertiesJoinToIdentifyLeaderboard "
                             "is nil.");
        return nullptr;
    }
    const std::string propertiesJoin = NSStringFromUnityString(propertiesJoinToIdentifyLeaderboard);
    // The search fills in isPreviousOccurrence as it finds the leaderboard. The callers carry that
    // flag through to the completion, where it selects the cache.
    platform::LeaderboardPtr leaderboard =
        GameCenterLeaderboard::findLeaderboardEqual(isPreviousOccurrence, propertiesJoin);
    if (!leaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Leaderboard not found with "
            "propertiesJoinToIdentifyLeaderboard:%@.",
            propertiesJoin);
    }
    return leaderboard;
}

// Checks a request for a range of ranks and starts the load, returning before the entries are
// there. A refusal sends "false" within this call; otherwise the completed event comes from
// ProcessCompletion.
void LoadEntriesForPlayerScope(int32_t hashCode, int64_t playerScope, int64_t timeScope,
                               uint64_t rangeLocation, uint64_t rangeLength,
                               const char* propertiesJoinToIdentifyLeaderboard) {
    // The hash code and the started event go out before any check, so a refused request also shows
    // the game a start followed by an end.
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    SendLeaderboardEvent("LoadEntriesForPlayerScopeStarted", "");
    auto fail = [] { SendLeaderboardEvent(kLoadEntriesForPlayerScopeCompleted, "false"); };

    if (!IsReadyToLoadEntries()) return fail();
    bool isPreviousOccurrence = false;
    platform::LeaderboardPtr leaderboard =
        FindRequestedLeaderboard(propertiesJoinToIdentifyLeaderboard, isPreviousOccurrence);
    if (!leaderboard) return fail();
    // Location and length are passed on as given; no bounds are checked on this side.
    const platform::Range range{rangeLocation, rangeLength};

    if (IsMacOS11OrLater()) {
        // The handler captures the leaderboard by shared pointer, which keeps it alive until the
        // answer comes, and the rest by value. The caller's character pointer isn't captured,
        // because it may no longer be valid by then.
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
    // The older loader needs the leaderboard's identifier and the local player, since it builds
    // its own queries instead of calling the leaderboard object. Its completion differs from the
    // one above in the item type alone.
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

// Turns joined player identifiers into player objects and starts the load for them. All the pieces
// have to be resolved first: one unknown player refuses the whole request, and nothing is asked of
// the platform.
void LoadEntriesForPlayers(int32_t hashCode, const char* identifiersJoin, int64_t timeScope,
                           const char* propertiesJoinToIdentifyLeaderboard) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    SendLeaderboardEvent("LoadEntriesForPlayersStarted", "");
    auto fail = [] { SendLeaderboardEvent(kLoadEntriesForPlayersCompleted, "false"); };

    if (!IsReadyToLoadEntries()) return fail();
    // Tested after the common checks but before the leaderboard, so a request that lacks both
    // strings is refused over identifiersJoin.
    if (identifiersJoin == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - identifiersJoin is nil.");
        return fail();
    }
    // The leaderboard is found before any player is looked up.
    bool isPreviousOccurrence = false;
    platform::LeaderboardPtr leaderboard =
        FindRequestedLeaderboard(propertiesJoinToIdentifyLeaderboard, isPreviousOccurrence);
    if (!leaderboard) return fail();
    std::vector<platform::PlayerPtr> players;
    const std::string separator = m_gameCenterLeaderboardSeparator.value_or(std::string());
    const std::vector<std::string> pieces = Split(NSStringFromUnityString(identifiersJoin), separator);
    // The loop has no fixed step, because a player takes up one piece or six. Take the pieces A,
    // f1 to f6, B, eight in all: A is found alone, f1 isn't, so f1 to f6 are joined and found, and
    // the position moves from 1 to 7, where B is found alone. The result is three players.
    for (size_t at = 0; at < pieces.size();) {
        size_t taken = 1;
        // The single piece is tried first, so a plain identifier is never swallowed into a
        // six-field join with the pieces after it.
        platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(pieces[at]);
        // An entry's player is registered under its entry properties join, whose six fields the
        // same separator joins: a piece that names no player may start such a join.
        if (!player && !separator.empty() && at + kEntryJoinFieldCount <= pieces.size()) {
            // Puts back the separators that Split removed, because the registry is searched by the
            // complete join, exactly as addPlayer was given it.
            std::string entryJoin = pieces[at];
            for (size_t field = 1; field < kEntryJoinFieldCount; ++field) {
                entryJoin += separator;
                entryJoin += pieces[at + field];
            }
            player = GameCenterLocalPlayer::findPlayer(entryJoin);
            // Six pieces are consumed only when the join named a player. Otherwise the request is
            // refused just below.
            if (player) taken = kEntryJoinFieldCount;
        }
        // The log line shows just the piece at the current position, even when a six-field join
        // was tried as well.
        if (!player) {
            QZOutput::LogRefusal(
                kPluginErrorNotFound,
                "[GameCenterLeaderboard] [Native] Unity_LoadEntriesForPlayerScope - Player not found with "
                "identifier:%@.",
                pieces[at]);
            return fail();
        }
        // Players keep the order of the request, and a player named twice is added twice.
        players.push_back(std::move(player));
        at += taken;
    }
    // Counts players, not pieces: the eight pieces of the example above give 3. The number is
    // captured by the handlers for the closing log line and has no effect on the load.
    const uint64_t requestedPlayerCount = players.size();

    // Both branches are given the same player list and time scope, and both end in
    // ProcessCompletion with the same events.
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

// Returns one number shared by all leaderboards, so it belongs to whichever player-scope load last
// succeeded, through either interface. A result of -1 means that the request was refused, and a
// log line tells why.
int64_t GetLastLoadEntriesForPlayerScopeTotalPlayerCount() {
    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount - "
            "GameCenterLeaderboard is not initialised yet.");
        return -1;
    }
    if (!IsLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount - "
            "Player is not "
            "authenticated to GC.");
        return -1;
    }
    return m_lastLoadEntriesForPlayerScopeTotalPlayerCount;
}

}  // namespace

// Passes 0 as the requested player count, which the player-scope closing line ignores. The variant
// constant is what ties this function to its events and log texts.
void LoadEntriesForPlayerScopeCompleted(
    int32_t hashCode, const platform::LeaderboardPtr& leaderboard, bool isPreviousOccurrence,
    const platform::LeaderboardEntryPtr& localPlayerEntry,
    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries, int64_t totalPlayerCount,
    const platform::ErrorPtr& error) {
    ProcessCompletion(kPlayerScopeEntries, hashCode, leaderboard, isPreviousOccurrence, 0, localPlayerEntry,
                      entries, totalPlayerCount, error);
}

// The counterpart for score objects. Here totalPlayerCount comes from the second query's maximum
// range, not from a value the platform hands to the handler.
void LoadScoresForPlayerScopeCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                       bool isPreviousOccurrence, const platform::ScorePtr& localPlayerScore,
                                       const std::optional<std::vector<platform::ScorePtr>>& scores,
                                       int64_t totalPlayerCount, const platform::ErrorPtr& error) {
    ProcessCompletion(kPlayerScopeScores, hashCode, leaderboard, isPreviousOccurrence, 0, localPlayerScore,
                      scores, totalPlayerCount, error);
}

// Passes 0 as the total player count. The chosen-player variant never stores it, so the count of
// the last player-scope load survives.
void LoadEntriesForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                    bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                    const platform::LeaderboardEntryPtr& localPlayerEntry,
                                    const std::optional<std::vector<platform::LeaderboardEntryPtr>>& entries,
                                    const platform::ErrorPtr& error) {
    ProcessCompletion(kPlayersEntries, hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount,
                      localPlayerEntry, entries, 0, error);
}

// As in the entry version, the 0 passed for the total is dropped at compile time.
void LoadScoresForPlayersCompleted(int32_t hashCode, const platform::LeaderboardPtr& leaderboard,
                                   bool isPreviousOccurrence, uint64_t requestedPlayerCount,
                                   const platform::ScorePtr& localPlayerScore,
                                   const std::optional<std::vector<platform::ScorePtr>>& scores,
                                   const platform::ErrorPtr& error) {
    ProcessCompletion(kPlayersScores, hashCode, leaderboard, isPreviousOccurrence, requestedPlayerCount,
                      localPlayerScore, scores, 0, error);
}

// ---- the older interface's score loaders: two queries, the local player's score first ----

platform::ScorePtr LocalPlayerScoreOf(const std::optional<std::vector<platform::ScorePtr>>& scores) {
    // A missing list, an empty one and one with several scores all give null. The && binds tighter
    // than the ?:, so front() is reached only with exactly one element.
    return scores && scores->size() == 1 ? scores->front() : nullptr;
}

// Runs two queries one after the other, the second started from the handler of the first. Each
// path through the chain calls completionHandler once: on an error of either query, on a missing
// query object, or with the final scores.
void GameCenterLeaderboard::loadScoresForPlayerScope(const platform::LocalPlayerPtr& localPlayer,
                                                     const std::string& leaderboardID, int64_t playerScope,
                                                     int64_t timeScope, platform::Range range,
                                                     ScoresForPlayerScopeHandler completionHandler) {
    LoadLocalPlayerScore(
        localPlayer, leaderboardID, timeScope,
        [leaderboardID, playerScope, timeScope, range, completionHandler = std::move(completionHandler)](
            platform::ScorePtr localPlayerScore, platform::ErrorPtr error) {
            // An error of the first query ends the load without a second one, even though that
            // query serves just the local player's own score.
            if (error) return completionHandler(nullptr, std::nullopt, 0, std::move(error));
            platform::LeaderboardQueryPtr query = platform::current().newLeaderboardQuery();
            // The local score is handed over together with the error, but ProcessCompletion stops
            // at the error and doesn't send it.
            if (!query)
                return completionHandler(std::move(localPlayerScore), std::nullopt, 0, NoQueryError());
            query->setPlayerScope(playerScope);
            query->setTimeScope(timeScope);
            query->setIdentifier(leaderboardID);
            // The range and the player scope are set on this query alone. The local player's score
            // is asked for without them, so it can arrive even when its rank lies outside the
            // requested range.
            query->setRange(range);
            query->loadScores(
                [query, localPlayerScore, completionHandler](
                    std::optional<std::vector<platform::ScorePtr>> scores, platform::ErrorPtr error) mutable {
                    const platform::LeaderboardQueryPtr finished = std::move(query);
                    if (error) return completionHandler(localPlayerScore, std::nullopt, 0, std::move(error));
                    // The total is read from the query after its load has finished. It has to be
                    // read through finished, because query was emptied by the move above.
                    completionHandler(localPlayerScore, std::move(scores),
                                      static_cast<int64_t>(finished->maxRange()), nullptr);
                });
        });
}

// The same chain of two queries for chosen players. This query is made from the player list, so it
// gets no player scope or range, and the handler receives no total.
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
            // The list was captured by value, so it is still valid here although the caller has
            // returned by the time the first query answers.
            platform::LeaderboardQueryPtr query = platform::current().newLeaderboardQueryWithPlayers(players);
            if (!query) return completionHandler(std::move(localPlayerScore), std::nullopt, NoQueryError());
            query->setTimeScope(timeScope);
            query->setIdentifier(leaderboardID);
            query->loadScores(
                [query, localPlayerScore, completionHandler](
                    std::optional<std::vector<platform::ScorePtr>> scores, platform::ErrorPtr error) mutable {
                    // Keeps the query alive until completionHandler has returned, then releases
                    // it, as in the first query.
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
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadEntriesForPlayerScope(hashCode, playerScope, timeScope, rangeLocation, rangeLength,
                                  propertiesJoinToIdentifyLeaderboard);
}

void Unity_LoadEntriesForPlayers(int32_t hashCode, const char* identifiersJoin, int64_t timeScope,
                                 const char* propertiesJoinToIdentifyLeaderboard) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadEntriesForPlayers(hashCode, identifiersJoin, timeScope, propertiesJoinToIdentifyLeaderboard);
}

int64_t Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
}

}  // extern "C"
