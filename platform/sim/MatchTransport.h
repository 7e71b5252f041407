#pragma once
// Matches between two games on one machine. Each game whose world allows it ("otherGames") listens on
// a loopback TCP port and leaves an entry in a rendezvous folder private to the user: its port, a
// random token, its local player and, while it searches, what it searches for. A game that searches
// or invites reads the other entries, connects to the game it pairs with and presents that game's
// token before anything it sends is taken. Frames are length-prefixed and bounded; a peer that breaks
// the rules is dropped. Nothing runs on another thread: the sockets are polled, non-blocking, when the
// host pumps (QZSim_Pump), and what arrives reaches the match through the completion queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/GameKitMatches.h"

namespace platform::sim {

class World;
class SimMatch;

// A remote player's end of a match: what the match hands over to the other game.
class RemoteLink {
  public:
    virtual ~RemoteLink() = default;
    // The match and the slot this link serves; an invitee's link says yes to the invitation here.
    virtual void attach(const std::shared_ptr<SimMatch>& match, const std::string& key) = 0;
    // Whether a message of that many bytes fits what waits to go (a game that stopped reading must
    // not make this one hold without bound).
    virtual bool canQueue(size_t bytes) const = 0;
    // Queues one message for the other game; false once the link is closed.
    virtual bool send(const DataPtr& data, bool reliable) = 0;
    // The local player left: the other game hears it, and the link is done.
    virtual void close() = 0;
};

// No frame may be longer than this (a garbage length ends the connection, not the game).
inline constexpr uint32_t kMaxFrameBytes = 4u * 1024 * 1024;
// Bytes that may wait to go to one other game.
inline constexpr size_t kMaxQueuedBytes = 64u * 1024 * 1024;

// The rendezvous folder: the world's own, else QZMACCORE_MATCH_RENDEZVOUS, else a per-user folder
// (on POSIX systems $XDG_RUNTIME_DIR/qzmacore-matches, else TMPDIR or /tmp with the user's id in the
// name; on Windows %LOCALAPPDATA%\QZMacCore\matches).
std::string rendezvousFolder(const std::optional<std::string>& worldFolder);

// Hooks of the simulated matchmaker (Matches.cpp). Each does nothing when the world does not play
// other games.
// An automatch no world opponent answers: the other games are searched while it waits.
void remoteSeek(World& world, const MatchRequest& request);
// An invited player the world gives no behaviour: a link that finds the game whose local player it is.
std::shared_ptr<RemoteLink> remoteInvitee(World& world, const PlayerPtr& recipient,
                                          const std::optional<std::string>& message);
// Reads and writes the sockets and the folder (QZSim_Pump).
void pollMatchTransport(World& world);
// The world goes: its entry, listener and links with it.
void closeMatchTransport(World& world);

}  // namespace platform::sim
