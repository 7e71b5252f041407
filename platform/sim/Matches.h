#pragma once
// Real-time matches in the simulated world: the opponents the matchmaker can find and how each plays
// once connected (connect after a delay, echo, scripted messages at world-clock times, leave, answer
// an invitation), the setting that drops or reorders unreliable messages, the reliable size limit,
// the match in progress and what was sent in it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/GameKitMatches.h"

namespace platform::sim {

class World;
class SimMatch;
class RemoteLink;

struct ScriptedMessage {
    double after = 0;  // seconds after the opponent connected
    DataPtr data;
    bool reliable = true;
};

enum class InvitationAnswer { Accept, Decline, Wait };

struct Opponent {
    std::string player;  // world key
    double connectAfter = 0;
    bool automatch = true;
    bool echo = false;
    std::vector<ScriptedMessage> script;
    std::optional<double> disconnectAfter;  // seconds after connecting
    InvitationAnswer invitation = InvitationAnswer::Accept;
    std::shared_ptr<RemoteLink> remote;  // the player of another game on this machine (MatchTransport.h)
    // The rule-based queue it waits in (found only by a request naming it); none: plain automatch.
    std::optional<std::string> queue;
    bool rematch = true;  // joins a rematch
};

// Something an opponent does at a world-clock time: queued once the clock reaches it.
struct TimedEvent {
    Date at = 0;
    uint64_t order = 0;
    std::string operation;
    std::function<void()> run;
};

struct SentMessage {
    std::vector<std::string> to;  // world keys
    bool reliable = true;
    DataPtr data;
};

inline constexpr size_t kSentKept = 100;

struct Matchmaking {
    std::vector<Opponent> opponents;
    // Reliable messages above this many bytes fail ("about 87 KB" on Apple's).
    uint64_t reliableLimit = 87 * 1024;
    // Every n-th unreliable message is lost (0: none); reorder: each unreliable message is held back
    // until the next one has gone ahead of it.
    uint64_t dropEvery = 0;
    bool reorder = false;

    std::shared_ptr<SimMatch> match;  // the match in progress, until it is disconnected
    MatchHandler pendingFind;         // a find waiting for opponents
    std::vector<TimedEvent> timers;
    uint64_t nextOrder = 0;
    uint64_t unreliableSeen = 0;
    // The most recent sends (at most kSentKept) and how many there were: a long match stays small.
    std::deque<SentMessage> sent;
    uint64_t sentCount = 0;
    uint64_t matchesMade = 0;
    // Matches with other games on this machine: absent for none, else the rendezvous folder ("" for
    // the default one); the transport once it is used.
    std::optional<std::string> otherGames;
    double peerTimeout = 10;  // seconds of silence after which the other game counts as gone
    std::shared_ptr<void> transport;

    // Rule-based queues the game has; a request naming another fails.
    std::vector<std::string> queues;
    // Match requests of the last minute, in all groups and per group (queryActivity...).
    int64_t activity = 0;
    std::map<uint64_t, int64_t> groupActivity;
    // Who chooseBestHostingPlayer names once everyone is connected: an opponent's key, or the local
    // player when unset.
    std::optional<std::string> bestHost;
    // Matchmaker-view modes the player's restrictions forbid: setting one raises.
    std::vector<int64_t> restrictedModes;
    // The last request the game made (find, add players, the view), as the snapshot shows it.
    nlohmann::ordered_json lastRequest;
    std::function<void(ErrorPtr)> pendingAdd;  // an add-players waiting for opponents
};

// World file, actions, clock and snapshot (Matches.cpp).
void readMatchmaking(World& world, const nlohmann::ordered_json& value);
// False when the name is not one of the match actions.
bool performMatchAction(World& world, const std::string& name, const nlohmann::ordered_json& action);
// Queues the opponents' doings the clock has reached.
void runDueMatchEvents(World& world);
// The local player signed out: a waiting find fails, the match fails and its players drop.
void signedOutDuringMatch(World& world);
nlohmann::ordered_json matchmakingSnapshot(const World& world);
std::shared_ptr<Matchmaker> simMatchmaker();
// The matchmaker view (MatchmakerView.cpp): whether a view controller is one, and its host actions.
bool isMatchmakerView(const ViewController* viewController);
MatchmakerViewControllerPtr newSimMatchmakerView(World& world, const MatchRequest& request);
bool performMatchmakerViewAction(World& world, const std::string& name, const nlohmann::ordered_json& action);
// For the view (Matches.cpp): a match for the request under the view's mode, or null with the reason;
// start() is run once the game has heard of it.
MatchPtr matchForView(World& world, const MatchRequest& request, int64_t mode, std::string* why,
                      std::function<void()>* start);
// What a request holds, for the snapshot.
nlohmann::ordered_json requestSnapshot(const World& world, const MatchRequest& request);

// Drops what holds the world (called when another world replaces it).
void teardownMatchmaking(World& world);

// What a link with another game brings (MatchTransport.cpp). A search that waits gets its match with
// that game's player (false when no search waits any longer); an invitation reaches the listeners.
bool remoteMatchFound(World& world, const std::string& key, PlayerPtr player, std::shared_ptr<RemoteLink> link);
void remoteInvitationReceived(World& world, const std::string& key, PlayerPtr sender, std::shared_ptr<RemoteLink> link);
void remotePlayerState(const std::shared_ptr<SimMatch>& match, const std::string& key, int64_t state);
void remotePlayerSent(const std::shared_ptr<SimMatch>& match, const std::string& key, DataPtr data, bool reliable);

}  // namespace platform::sim
