// Friends and other players: the friends-list authorization, the friends list (all of it or chosen
// friends), recent players and challengeable friends, and the dashboard's friends page. Requests
// follow the local-player channel's conventions: "SetHashCode" first on the call and again when the
// platform answers, one event per player with its player properties join, then a "...Completed".

#include "QZMacCore/GameCenterFriends.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterAccessPoint.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/ThreadGuard.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// The dashboard's friends page, GKGameCenterViewControllerStateLocalPlayerFriendsList (macOS 12 on).
constexpr int64_t kViewStateFriendsList = 5;

// Each list keeps the identifiers it registered, so that a player who leaves a list leaves the
// registry too, unless another list still holds them.
enum ListKind : size_t {
    kFriendsList = 0,
    kRecentPlayersList = 1,
    kChallengeableFriendsList = 2,
    kListCount = 3
};
std::array<std::unordered_set<std::string>, kListCount> s_listIdentifiers;

struct Request {
    const char* function;        // the export, for its refusals' lines
    const char* operation;       // the platform call, for the completion's lines
    const char* playerEvent;     // one per player
    const char* completedEvent;  // "true" or "false"
    ListKind list;
    bool replacesList;          // a whole list replaces what the list held; chosen friends add to it
    bool needsFriendListCalls;  // the calls of macOS 11.3
};

constexpr Request kLoadFriends{"Unity_LoadFriends", "loadFriends", "LoadFriend", "LoadFriendsCompleted",
                               kFriendsList,        true,          true};
constexpr Request kLoadFriendsWithIdentifiers{"Unity_LoadFriendsWithIdentifiers",
                                              "loadFriendsWithIdentifiers",
                                              "LoadFriendWithIdentifiers",
                                              "LoadFriendsWithIdentifiersCompleted",
                                              kFriendsList,
                                              false,
                                              true};
constexpr Request kLoadRecentPlayers{"Unity_LoadRecentPlayers",
                                     "loadRecentPlayers",
                                     "LoadRecentPlayer",
                                     "LoadRecentPlayersCompleted",
                                     kRecentPlayersList,
                                     true,
                                     false};
constexpr Request kLoadChallengableFriends{"Unity_LoadChallengableFriends",
                                           "loadChallengableFriends",
                                           "LoadChallengableFriend",
                                           "LoadChallengableFriendsCompleted",
                                           kChallengeableFriendsList,
                                           true,
                                           false};

std::string tag(const char* name, const char* sentence) {
    return format("[GameCenterFriends] [Native] %@ - %@", std::string(name), std::string(sentence));
}

bool HasFriendListCalls() {
    return IsSystemAtLeast(11, 3, 0);
}

platform::LocalPlayerPtr localPlayer() {
    return platform::current().localPlayer();
}

// The signed-in local player's game player ID; absent while signed out.
std::optional<std::string> signedInPlayerID() {
    platform::LocalPlayerPtr player = localPlayer();
    if (!player || !player->isAuthenticated()) return std::nullopt;
    return GameCenterLocalPlayer::getGamePlayerID(player);
}

// The checks every request makes first, in this order; false after the refusal's line.
bool IsReady(const Request& request) {
    if (!IsLocalPlayerModuleInitialised()) {
        QZOutput::LogRefusalText(kPluginErrorNotInitialized,
                                 tag(request.function, "GameCenterLocalPlayer is not initialised yet."));
        return false;
    }
    if (request.needsFriendListCalls && !HasFriendListCalls()) {
        QZOutput::LogRefusalText(kPluginErrorNotSupported,
                                 tag(request.function, "The friends list needs macOS 11.3 or later."));
        return false;
    }
    if (!signedInPlayerID()) {
        QZOutput::LogRefusalText(kPluginErrorNotAuthenticated,
                                 tag(request.function, "Player is not authenticated to GC."));
        return false;
    }
    return true;
}

// A failed friend-list call says why in words a developer can act on; the error goes with it.
const char* FailureSentence(const platform::ErrorPtr& error) {
    if (error && error->domain() == platform::kGKErrorDomain) {
        switch (error->code()) {
            case platform::kGKErrorFriendListDescriptionMissing:
                return "The game's Info.plist has no NSGKFriendListUsageDescription, so Game Center refuses "
                       "the "
                       "friends list.";
            case platform::kGKErrorFriendListRestricted:
                return "Access to the friends list is restricted on this Mac.";
            case platform::kGKErrorFriendListDenied:
                return "The player denied access to the friends list.";
            default:
                break;
        }
    }
    return "Operation finished with an error.";
}

// What stops a completion from delivering: the module deinitialised, or the player it was asked for
// no longer signed in. Their players are not the game's to see.
bool IsStillWanted(const char* operation, const std::optional<std::string>& askedFor) {
    if (!IsLocalPlayerModuleInitialised()) {
        QZOutput::LogRefusalText(kPluginErrorNotInitialized,
                                 tag(operation,
                                     "GameCenterLocalPlayer was deinitialised while the request was "
                                     "outstanding."));
        return false;
    }
    if (signedInPlayerID() != askedFor) {
        QZOutput::LogRefusalText(kPluginErrorNotAuthenticated,
                                 tag(operation,
                                     "The player it was asked for is no longer signed in; its players "
                                     "are dropped."));
        return false;
    }
    return true;
}

bool IsHeldByAnotherList(ListKind list, const std::string& identifier) {
    for (size_t other = 0; other < kListCount; ++other) {
        if (other != list && s_listIdentifiers[other].count(identifier)) return true;
    }
    return false;
}

void DeliverPlayers(const Request& request, int32_t hashCode, const std::optional<std::string>& askedFor,
                    std::optional<std::vector<platform::PlayerPtr>> players,
                    const platform::ErrorPtr& error) {
    SendLocalPlayerEvent("SetHashCode", HashCodeText(hashCode));
    if (error) {
        // A failed load changes nothing: the players of the last successful one stay registered.
        QZOutput::LogError(tag(request.operation, FailureSentence(error)), error);
        SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }
    if (!IsStillWanted(request.operation, askedFor)) {
        SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }

    std::unordered_set<std::string>& held = s_listIdentifiers[request.list];
    std::unordered_set<std::string> loaded;
    std::vector<std::pair<std::string, std::string>> events;  // identifier, join
    for (const platform::PlayerPtr& player : players.value_or(std::vector<platform::PlayerPtr>())) {
        if (!player) continue;
        const std::optional<std::string> identifier = GameCenterLocalPlayer::getGamePlayerID(player);
        platform::PlayerPtr registered = GameCenterLocalPlayer::addPlayer(player, identifier);
        if (!registered || !loaded.insert(*identifier).second) continue;
        events.emplace_back(*identifier, GameCenterLocalPlayer::playerToPlayerPropertiesJoin(registered));
    }
    if (request.replacesList) {
        // Players gone from the list leave the registry, as Apple asks of a game whose friend left.
        for (const std::string& identifier : held) {
            if (!loaded.count(identifier) && !IsHeldByAnotherList(request.list, identifier)) {
                GameCenterLocalPlayer::removePlayer(identifier);
            }
        }
        held = std::move(loaded);
    } else {
        held.insert(loaded.begin(), loaded.end());
    }

    QZOutput::Log("[GameCenterFriends] [Native] %@ - Players loaded: %lu.", std::string(request.operation),
                  static_cast<uint64_t>(events.size()));
    for (const auto& [identifier, join] : events) SendLocalPlayerEvent(request.playerEvent, join);
    SendLocalPlayerEvent(request.completedEvent, "true");
}

platform::PlayersHandler Completion(const Request& request, int32_t hashCode) {
    return [&request, hashCode, askedFor = signedInPlayerID()](
               std::optional<std::vector<platform::PlayerPtr>> players, platform::ErrorPtr error) {
        DeliverPlayers(request, hashCode, askedFor, std::move(players), error);
    };
}

void LoadPlayers(const Request& request, int32_t hashCode) {
    SendLocalPlayerEvent("SetHashCode", HashCodeText(hashCode));
    if (!IsReady(request)) {
        SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }
    platform::LocalPlayerPtr player = localPlayer();
    if (&request == &kLoadFriends) {
        player->loadFriends(Completion(request, hashCode));
    } else if (&request == &kLoadRecentPlayers) {
        player->loadRecentPlayers(Completion(request, hashCode));
    } else {
        player->loadChallengableFriends(Completion(request, hashCode));
    }
}

}  // namespace

void ForgetFriendListIdentifiers() {
    for (auto& identifiers : s_listIdentifiers) identifiers.clear();
}

void ResetFriendsState() {
    for (auto& identifiers : s_listIdentifiers) identifiers = {};
}

}  // namespace qz

using qz::QZOutput;

extern "C" {

uint8_t Unity_IsFriendsListAvailable(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::HasFriendListCalls() ? 1 : 0;
}

void Unity_LoadFriendsAuthorizationStatus(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    static constexpr qz::Request kRequest{"Unity_LoadFriendsAuthorizationStatus",
                                          "loadFriendsAuthorizationStatus",
                                          "LoadFriendsAuthorizationStatus",
                                          "LoadFriendsAuthorizationStatusCompleted",
                                          qz::kFriendsList,
                                          false,
                                          true};
    qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
    if (!qz::IsReady(kRequest)) {
        qz::SendLocalPlayerEvent(kRequest.completedEvent, "false");
        return;
    }
    qz::localPlayer()->loadFriendsAuthorizationStatus([hashCode](int64_t status, platform::ErrorPtr error) {
        qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
        if (error) {
            QZOutput::LogError(qz::tag(kRequest.operation, qz::FailureSentence(error)), error);
            qz::SendLocalPlayerEvent(kRequest.completedEvent, "false");
            return;
        }
        // The four values of GKFriendsAuthorizationStatus, as decimal text.
        qz::SendLocalPlayerEvent(kRequest.playerEvent, std::to_string(status));
        qz::SendLocalPlayerEvent(kRequest.completedEvent, "true");
    });
}

void Unity_LoadFriends(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadPlayers(qz::kLoadFriends, hashCode);
}

void Unity_LoadFriendsWithIdentifiers(int32_t hashCode, const char* identifiersJoin) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    const qz::Request& request = qz::kLoadFriendsWithIdentifiers;
    qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
    if (!qz::IsReady(request)) {
        qz::SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }
    if (identifiersJoin == nullptr) {
        QZOutput::LogRefusalText(qz::kPluginErrorMissingArgument,
                                 qz::tag(request.function, "identifiersJoin is nil."));
        qz::SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }
    // Game or team player IDs, joined by the local-player module's separator; empty pieces name no one.
    std::vector<std::string> identifiers = qz::Split(qz::NSStringFromUnityString(identifiersJoin),
                                                     qz::m_gameCenterLocalPlayerSeparator.value_or(""));
    identifiers.erase(std::remove(identifiers.begin(), identifiers.end(), std::string()), identifiers.end());
    if (identifiers.empty()) {
        QZOutput::LogRefusalText(qz::kPluginErrorMissingArgument,
                                 qz::tag(request.function, "identifiersJoin names no player."));
        qz::SendLocalPlayerEvent(request.completedEvent, "false");
        return;
    }
    qz::localPlayer()->loadFriendsWithIdentifiers(identifiers, qz::Completion(request, hashCode));
}

void Unity_LoadRecentPlayers(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadPlayers(qz::kLoadRecentPlayers, hashCode);
}

void Unity_LoadChallengableFriends(int32_t hashCode) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::LoadPlayers(qz::kLoadChallengableFriends, hashCode);
}

uint8_t Unity_IsFriendsPageAvailable(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::IsSystemAtLeast(12, 0, 0) ? 1 : 0;
}

void Unity_ShowFriends(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::IsSystemAtLeast(12, 0, 0)) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotSupported,
            "Device is not on macOS 12 or greater so the GameCenter friends page can't be shown.");
        return;
    }
    qz::GameCenterAccessPoint::showGameCenter(qz::kViewStateFriendsList);
}

}  // extern "C"
