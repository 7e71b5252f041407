#pragma once
// GameKit's real-time matches: GKMatchRequest (as a value), GKMatchmaker, GKMatch with its delegate,
// and GKInvite. The invitation events arrive through the local player's one listener
// (GameKitSavedGames.h).
//
// A match the matchmaker hands over is not ready: its players connect one by one, each connection
// lowering expectedPlayerCount, and play can start when it reaches 0. players lists the connected
// remote players only. "Sent" means queued: a send that answers true has started, not arrived.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit.h"
#include "platform/Error.h"
#include "platform/GameKitSavedGames.h"
#include "platform/Value.h"

namespace platform {

inline constexpr int64_t kGKErrorCancelled = 2;
inline constexpr int64_t kGKErrorInvalidPlayer = 8;
inline constexpr int64_t kGKErrorMatchRequestInvalid = 13;
inline constexpr int64_t kGKErrorMatchNotConnected = 28;

// GKPlayerConnectionState.
inline constexpr int64_t kGKPlayerStateUnknown = 0;
inline constexpr int64_t kGKPlayerStateConnected = 1;
inline constexpr int64_t kGKPlayerStateDisconnected = 2;

// GKMatchSendDataMode.
inline constexpr int64_t kGKMatchSendDataReliable = 0;
inline constexpr int64_t kGKMatchSendDataUnreliable = 1;

// GKMatchType.
inline constexpr int64_t kGKMatchTypePeerToPeer = 0;
inline constexpr int64_t kGKMatchTypeHosted = 1;
inline constexpr int64_t kGKMatchTypeTurnBased = 2;

// GKInviteRecipientResponse.
inline constexpr int64_t kGKInviteRecipientResponseAccepted = 0;
inline constexpr int64_t kGKInviteRecipientResponseDeclined = 1;
inline constexpr int64_t kGKInviteRecipientResponseFailed = 2;
inline constexpr int64_t kGKInviteRecipientResponseIncompatible = 3;
inline constexpr int64_t kGKInviteRecipientResponseUnableToConnect = 4;
inline constexpr int64_t kGKInviteRecipientResponseNoAnswer = 5;

// GKMatchmakingMode (macOS 11; invite-only from macOS 12).
inline constexpr int64_t kGKMatchmakingModeDefault = 0;
inline constexpr int64_t kGKMatchmakingModeNearbyOnly = 1;
inline constexpr int64_t kGKMatchmakingModeAutomatchOnly = 2;
inline constexpr int64_t kGKMatchmakingModeInviteOnly = 3;

// At most 16 players in any match (maxPlayersAllowedForMatchOfType:).
inline constexpr uint64_t kMaxPlayersAllowedForMatch = 16;

// GKMatchRequest. playerAttributes 0xFFFFFFFF is "ignored" on every system (0 meant the same before
// macOS 11; later systems turn 0 into 0xFFFFFFFF). Recipients, when given, are invited instead of
// automatch, and minPlayers and maxPlayers are then ignored.
using RecipientResponseHandler = std::function<void(PlayerPtr player, int64_t response)>;

struct MatchRequest {
    uint64_t minPlayers = 2;
    uint64_t maxPlayers = 2;
    uint64_t playerGroup = 0;
    uint32_t playerAttributes = 0xFFFFFFFFu;
    std::vector<PlayerPtr> recipients;
    std::optional<std::string> inviteMessage;
    // The number of players the matchmaker view starts with; 0 leaves it to the platform (maxPlayers,
    // or on later systems what the player chose last).
    uint64_t defaultNumberOfPlayers = 0;
    // macOS 10.15 only in effect (deprecated in 11 for the view's matchmaking mode).
    bool restrictToAutomatch = false;
    // macOS 14.2: rule-based matchmaking. The queue must exist for the game; the properties are what
    // its rules read (GKMatchProperties), for the local player and for each invited recipient.
    std::optional<std::string> queueName;
    std::optional<Value::Dictionary> properties;
    std::vector<std::pair<PlayerPtr, Value::Dictionary>> recipientProperties;
    // Each invited recipient's answer (a kGKInviteRecipientResponse value); may be empty.
    RecipientResponseHandler recipientResponseHandler;
};

class Match;
using MatchPtr = std::shared_ptr<Match>;
class Invite;
using InvitePtr = std::shared_ptr<Invite>;

using MatchHandler = std::function<void(MatchPtr match, ErrorPtr error)>;
using AddPlayersHandler = std::function<void(ErrorPtr error)>;
using ActivityHandler = std::function<void(int64_t activity, ErrorPtr error)>;
// No error: the player is null when no best host can be told yet (players still connecting).
using HostingPlayerHandler = std::function<void(PlayerPtr player)>;

// GKMatchDelegate; every method optional. Held weakly by the match.
class MatchDelegate {
  public:
    virtual ~MatchDelegate() = default;
    // match:didReceiveData:fromRemotePlayer:. The data is untrusted.
    virtual void matchDidReceiveData(const MatchPtr& match, const DataPtr& data, const PlayerPtr& player) = 0;
    // match:player:didChangeConnectionState:.
    virtual void matchPlayerDidChangeConnectionState(const MatchPtr& match, const PlayerPtr& player,
                                                     int64_t state) = 0;
    // match:didFailWithError:; the error may be null.
    virtual void matchDidFailWithError(const MatchPtr& match, const ErrorPtr& error) = 0;
};

// GKMatch.
class Match : public std::enable_shared_from_this<Match> {
  public:
    virtual ~Match() = default;
    virtual std::vector<PlayerPtr> players() const = 0;
    virtual uint64_t expectedPlayerCount() const = 0;
    virtual void setDelegate(std::weak_ptr<MatchDelegate> delegate) = 0;
    // sendData:toPlayers:dataMode:error: and sendDataToAllPlayers:withDataMode:error:. True when the
    // data was queued; false with *error set otherwise.
    virtual bool sendDataToPlayers(const DataPtr& data, const std::vector<PlayerPtr>& players, int64_t mode,
                                   ErrorPtr* error) = 0;
    virtual bool sendDataToAllPlayers(const DataPtr& data, int64_t mode, ErrorPtr* error) = 0;
    virtual void disconnect() = 0;
    // chooseBestHostingPlayerWithCompletionHandler:.
    virtual void chooseBestHostingPlayer(HostingPlayerHandler completionHandler) = 0;
    // rematchWithCompletionHandler:: a new match with the same players, not ready either.
    virtual void rematch(MatchHandler completionHandler) = 0;
};

class MatchmakerViewController;
using MatchmakerViewControllerPtr = std::shared_ptr<MatchmakerViewController>;

// GKMatchmakerViewControllerDelegate. Cancel and failure are required; in every case the delegate
// dismisses the view.
class MatchmakerViewControllerDelegate {
  public:
    virtual ~MatchmakerViewControllerDelegate() = default;
    virtual void matchmakerViewControllerWasCancelled(const MatchmakerViewControllerPtr& viewController) = 0;
    virtual void matchmakerViewControllerDidFailWithError(const MatchmakerViewControllerPtr& viewController,
                                                          const ErrorPtr& error) = 0;
    virtual void matchmakerViewControllerDidFindMatch(const MatchmakerViewControllerPtr& viewController,
                                                      const MatchPtr& match) = 0;
};

// GKMatchmakerViewController, shown through the dialog controller.
class MatchmakerViewController : public ViewController {
  public:
    // Held weakly, as the platform does.
    virtual void setMatchmakerDelegate(std::weak_ptr<MatchmakerViewControllerDelegate> delegate) = 0;
    // macOS 11. The platform raises when the mode is not possible (restrictions): false, *error set.
    virtual bool setMatchmakingMode(int64_t mode, ErrorPtr* error) = 0;
    virtual int64_t matchmakingMode() const = 0;
};

// GKInvite: what the listener hands over when the local player accepts an invitation.
class Invite {
  public:
    virtual ~Invite() = default;
    virtual PlayerPtr sender() const = 0;
    virtual bool isHosted() const = 0;
    virtual uint64_t playerGroup() const = 0;
    virtual uint32_t playerAttributes() const = 0;
};

// GKMatchmaker (sharedMatchmaker).
class Matchmaker {
  public:
    virtual ~Matchmaker() = default;
    virtual void findMatchForRequest(const MatchRequest& request, MatchHandler completionHandler) = 0;
    virtual void matchForInvite(const InvitePtr& invite, MatchHandler completionHandler) = 0;
    // Ends matchmaking: the pending find answers once, with GKErrorCancelled.
    virtual void cancel() = 0;
    virtual void finishMatchmakingForMatch(const MatchPtr& match) = 0;
    // addPlayersToMatch:matchRequest:completionHandler:, called until expectedPlayerCount is 0.
    virtual void addPlayersToMatch(const MatchPtr& match, const MatchRequest& request,
                                   AddPlayersHandler completionHandler) = 0;
    // queryPlayerGroupActivity:withCompletionHandler: and queryActivityWithCompletionHandler:: match
    // requests in the last 60 seconds, in the group or in all of them.
    virtual void queryPlayerGroupActivity(uint64_t playerGroup, ActivityHandler completionHandler) = 0;
    virtual void queryActivity(ActivityHandler completionHandler) = 0;
    // GKMatchRequest maxPlayersAllowedForMatchOfType:.
    virtual uint64_t maxPlayersAllowedForMatchOfType(int64_t matchType) = 0;
    // GKMatchmakerViewController initWithMatchRequest:; may give none.
    virtual MatchmakerViewControllerPtr newMatchmakerViewController(const MatchRequest& request) = 0;
};

}  // namespace platform
