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

#include "platform/Error.h"
#include "platform/GameKitSavedGames.h"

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

// At most 16 players in any match (maxPlayersAllowedForMatchOfType:).
inline constexpr uint64_t kMaxPlayersAllowedForMatch = 16;

// GKMatchRequest. playerAttributes 0xFFFFFFFF is "ignored" on every system (0 meant the same before
// macOS 11; later systems turn 0 into 0xFFFFFFFF). Recipients, when given, are invited instead of
// automatch, and minPlayers and maxPlayers are then ignored.
struct MatchRequest {
    uint64_t minPlayers = 2;
    uint64_t maxPlayers = 2;
    uint64_t playerGroup = 0;
    uint32_t playerAttributes = 0xFFFFFFFFu;
    std::vector<PlayerPtr> recipients;
    std::optional<std::string> inviteMessage;
};

class Match;
using MatchPtr = std::shared_ptr<Match>;
class Invite;
using InvitePtr = std::shared_ptr<Invite>;

using MatchHandler = std::function<void(MatchPtr match, ErrorPtr error)>;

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
};

}  // namespace platform
