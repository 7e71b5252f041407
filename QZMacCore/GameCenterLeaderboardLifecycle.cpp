// The leaderboard module's lifecycle, its two queries, and loading the game's leaderboards into the
// loaded-leaderboard cache.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/QZOutput.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace qz {

namespace {

using LeaderboardIDs = std::optional<std::vector<std::string>>;

// Asks the platform on each call and keeps no copy, so a sign-out between two calls is noticed. A
// missing local player counts as not authenticated.
bool isLocalPlayerAuthenticated() {
    const platform::LocalPlayerPtr localPlayer = platform::current().localPlayer();
    return localPlayer && localPlayer->isAuthenticated();
}

// Serves the answer that has neither an error nor a list: the requested IDs leave the cache so
// that later finds stop returning them. A request for every leaderboard has no IDs and leaves the
// cache as it was. Erasing an ID that was not cached does nothing.
void removeRequestedLeaderboards(const LeaderboardIDs& leaderboardIDs) {
    if (!m_loadedLeaderboards || !leaderboardIDs) return;
    for (const std::string& leaderboardID : *leaderboardIDs) m_loadedLeaderboards->erase(leaderboardID);
}

void storeLoadedLeaderboard(const std::optional<std::string>& leaderboardID,
                            const platform::LeaderboardPtr& leaderboard) {
    // After deinitialisation there is no cache to write to; a leaderboard without an ID has no key.
    if (!m_loadedLeaderboards || !leaderboardID) return;
    (*m_loadedLeaderboards)[*leaderboardID] = leaderboard;
}

// Completion for macOS 11.0 on. The host sees SetHashCode, then one LoadLeaderboard per non-null
// leaderboard, then LoadLeaderboardsCompleted. Storing only adds or replaces by ID, so
// leaderboards cached by earlier loads stay when this answer does not name them.
void completeLoadLeaderboardsWithIDs(int32_t hashCode, const LeaderboardIDs& leaderboardIDs,
                                     const std::optional<std::vector<platform::LeaderboardPtr>>& leaderboards,
                                     const platform::ErrorPtr& error) {
    // Sent again although the request already sent it: other calls may have sent their own hash
    // code in the meantime, and the events below carry no request of their own.
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    if (error) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - Operation finished with an error.",
            error);
        // An error leaves the cache untouched, so leaderboards loaded earlier can still be found.
        // Any list that came with the error is ignored.
        SendLeaderboardEvent("LoadLeaderboardsCompleted", "false");
        return;
    }
    // An absent list and an empty one differ: the absent one drops the requested IDs from the
    // cache, the empty one removes nothing. Both end with "true".
    if (!leaderboards) {
        removeRequestedLeaderboards(leaderboardIDs);
    } else {
        for (const platform::LeaderboardPtr& leaderboard : *leaderboards) {
            if (!leaderboard) continue;
            // The key has to be the ID that the join puts first, because findLeaderboardEqual
            // looks the cache up by that piece. When two leaderboards in the list share an ID, the
            // later one replaces the earlier.
            storeLoadedLeaderboard(leaderboard->baseLeaderboardID(), leaderboard);
            QZOutput::Log(
                "[GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - leaderboard.baseLeaderboardID:%@ "
                "leaderboard.title:%@ leaderboard.type:%ld leaderboard.groupIdentifier:%@ "
                "leaderboard.startDate:%@ "
                "leaderboard.nextStartDate:%@ leaderboard.duration:%f.",
                leaderboard->baseLeaderboardID(), leaderboard->title(), leaderboard->type(),
                leaderboard->groupIdentifier(), platform::dateDescription(leaderboard->startDate()),
                platform::dateDescription(leaderboard->nextStartDate()), leaderboard->duration());
            // The host gets the join as the leaderboard's name and hands it back in later calls.
            // Storing comes first, so the join can already be resolved when the event goes out.
            SendLeaderboardEvent(
                "LoadLeaderboard",
                GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard));
        }
    }
    // Null elements are counted too: a list of three with one null logs 3 but sends two
    // LoadLeaderboard events.
    const uint64_t count = leaderboards ? leaderboards->size() : 0;
    QZOutput::Log("[GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - Leaderboards loaded %lu.",
                  count);
    SendLeaderboardEvent("LoadLeaderboardsCompleted", "true");
}

// Counterpart for systems before macOS 11.0, with the same event order. It keys the cache by
// identifier(), which is also what the join and the equality use on those systems.
void completeLoadLeaderboards(int32_t hashCode, const LeaderboardIDs& leaderboardIDs,
                              const std::optional<std::vector<platform::LeaderboardPtr>>& leaderboards,
                              const platform::ErrorPtr& error) {
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    if (error) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] loadLeaderboardsWithCompletionHandler - Operation finished "
            "with an "
            "error.",
            error);
        SendLeaderboardEvent("LoadLeaderboardsCompleted", "false");
        return;
    }
    if (!leaderboards) {
        removeRequestedLeaderboards(leaderboardIDs);
    } else {
        for (const platform::LeaderboardPtr& leaderboard : *leaderboards) {
            if (!leaderboard) continue;
            const std::optional<std::string> identifier = leaderboard->identifier();
            // The older interface loads them all; the request's IDs are applied here.
            if (leaderboardIDs && (!identifier || std::find(leaderboardIDs->begin(), leaderboardIDs->end(),
                                                            *identifier) == leaderboardIDs->end())) {
                // A skipped leaderboard is neither stored nor announced. With "a" and "b"
                // requested and "a" and "c" returned, only "a" gets an event, while the count
                // logged below is 2.
                continue;
            }
            storeLoadedLeaderboard(identifier, leaderboard);
            QZOutput::Log(
                "[GameCenterLeaderboard] [Native] loadLeaderboardsWithCompletionHandler - "
                "leaderboard.identifier:%@ "
                "leaderboard.title:%@ leaderboard.groupIdentifier:%@.",
                identifier, leaderboard->title(), leaderboard->groupIdentifier());
            SendLeaderboardEvent(
                "LoadLeaderboard",
                GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(leaderboard));
        }
    }
    // Counts what the platform returned, skipped leaderboards included.
    const uint64_t count = leaderboards ? leaderboards->size() : 0;
    QZOutput::Log(
        "[GameCenterLeaderboard] [Native] loadLeaderboardsWithCompletionHandler - Leaderboards loaded %lu.",
        count);
    SendLeaderboardEvent("LoadLeaderboardsCompleted", "true");
}

}  // namespace

}  // namespace qz

extern "C" {

void Unity_InitialiseGameCenterLeaderboards(HostEventCallback unityCallback, const char* separator) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    using namespace qz;
    if (unityCallback == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - unityCallback is "
            "nil.");
        return;
    }
    if (separator == nullptr) {
        QZOutput::LogRefusal(
            kPluginErrorMissingArgument,
            "[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - separator is nil.");
        return;
    }
    if (m_gameCenterLeaderboardSeparator) {
        QZOutput::LogError(
            "[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - GameCenterLeaderboard "
            "is "
            "already initialised.");
        return;
    }
    m_unityGameCenterLeaderboardCallback = unityCallback;
    m_gameCenterLeaderboardSeparator = NSStringFromUnityString(separator);
    m_gameCenterLeaderboard = std::make_shared<GameCenterLeaderboard>();
    m_loadedLeaderboards.emplace();
    m_loadedPreviousOccurrence.emplace();
    m_loadEntriesForPlayerScopePlayerIdentifiers.emplace();
    m_loadEntriesForPlayersPlayerIdentifiers.emplace();
    m_previousLoadEntriesForPlayerScopePlayerIdentifiers.emplace();
    m_previousLoadEntriesForPlayersPlayerIdentifiers.emplace();
    QZOutput::Log(
        "[GameCenterLeaderboard] [Native] Unity_InitialiseGameCenterLeaderboards - Authenticated to GC: %@.",
        TrueFalseUpper(isLocalPlayerAuthenticated()));
}

void Unity_DeinitialiseGameCenterLeaderboards(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    using namespace qz;
    m_gameCenterLeaderboardSeparator.reset();
    m_gameCenterLeaderboard.reset();
    m_loadedLeaderboards.reset();
    m_loadedPreviousOccurrence.reset();
    m_lastLoadedImage.reset();
    m_leaderboardDateFormatter.reset();
    // Players that entry loads registered leave the registry with their lists.
    for (std::optional<PlayerIdentifierCache>* cache :
         {&m_loadEntriesForPlayerScopePlayerIdentifiers, &m_loadEntriesForPlayersPlayerIdentifiers,
          &m_previousLoadEntriesForPlayerScopePlayerIdentifiers,
          &m_previousLoadEntriesForPlayersPlayerIdentifiers}) {
        GameCenterLeaderboard::clearCachedPlayerIdentifiers(*cache);
        cache->reset();
    }
    QZOutput::Log(
        "[GameCenterLeaderboard] [Native] Unity_DeinitialiseGameCenterLeaderboards - Deinitialised.");
}

uint8_t Unity_IsGameCenterLeaderboardsAvailable(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    using namespace qz;
    if (!m_gameCenterLeaderboard) return 0;
    return isLocalPlayerAuthenticated() ? 1 : 0;
}

uint8_t Unity_IsGameCenterAPIOlderThanMacOS11(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::IsMacOS11OrLater() ? 0 : 1;
}

void Unity_LoadLeaderboards(int32_t hashCode, const char* leaderboardIDsJoin) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    using namespace qz;
    SendLeaderboardEvent("SetHashCode", HashCodeText(hashCode));
    SendLeaderboardEvent("LoadLeaderboardsStarted", "");
    if (!m_gameCenterLeaderboard) {
        QZOutput::LogRefusal(
            kPluginErrorNotInitialized,
            "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - GameCenterLeaderboard is not "
            "initialised "
            "yet.");
        SendLeaderboardEvent("LoadLeaderboardsCompleted", "false");
        return;
    }
    if (!isLocalPlayerAuthenticated()) {
        QZOutput::LogRefusal(
            kPluginErrorNotAuthenticated,
            "[GameCenterLeaderboard] [Native] Unity_LoadLeaderboards - Player is not authenticated to GC.");
        SendLeaderboardEvent("LoadLeaderboardsCompleted", "false");
        return;
    }
    // A null join asks for every leaderboard; the empty text is a request for the one empty ID.
    LeaderboardIDs leaderboardIDs;
    if (leaderboardIDsJoin != nullptr) {
        leaderboardIDs =
            Split(NSStringFromUnityString(leaderboardIDsJoin), m_gameCenterLeaderboardSeparator.value_or(""));
    }
    if (IsMacOS11OrLater()) {
        platform::current().loadLeaderboardsWithIDs(
            leaderboardIDs,
            [hashCode, leaderboardIDs](std::optional<std::vector<platform::LeaderboardPtr>> leaderboards,
                                       platform::ErrorPtr error) {
                completeLoadLeaderboardsWithIDs(hashCode, leaderboardIDs, leaderboards, error);
            });
    } else {
        platform::current().loadLeaderboards(
            [hashCode, leaderboardIDs](std::optional<std::vector<platform::LeaderboardPtr>> leaderboards,
                                       platform::ErrorPtr error) {
                completeLoadLeaderboards(hashCode, leaderboardIDs, leaderboards, error);
            });
    }
}

}  // extern "C"
