#pragma once
// The player registry and the local-player module's state that the registry reads. The leaderboard
// module registers the players of loaded entries here and looks players up by identifier.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "QZMacCore.h"
#include "platform/GameKit.h"

namespace qz {

class GameCenterLocalPlayer {
  public:
    // Registers player under identifier and starts its change observer. The first object registered
    // under an identifier stays; the recorded local player is never re-added while recorded. Answers
    // the player registered under identifier once done (null for none).
    static platform::PlayerPtr addPlayer(const platform::PlayerPtr& player,
                                         const std::optional<std::string>& identifier);
    // Stops the player's change observer and unregisters it; the recorded local player stays.
    static void removePlayer(const std::optional<std::string>& identifier);
    // The player registered under identifier, or null.
    static platform::PlayerPtr findPlayer(const std::optional<std::string>& identifier);
    // game player ID, separator, display name.
    static std::string playerToPlayerPropertiesJoin(const platform::PlayerPtr& player);
    // The same join, appended to out.
    static void appendPlayerPropertiesJoin(std::string& out, const platform::PlayerPtr& player);
    // gamePlayerID from macOS 10.14.6 on, playerID before.
    static std::optional<std::string> getGamePlayerID(const platform::PlayerPtr& player);
};

// Declared with the registry; owned by the local-player module.
extern HostEventCallback m_unityGameCenterLocalPlayerCallback;
extern std::optional<std::string> m_gameCenterLocalPlayerSeparator;
extern std::optional<std::string> m_localPlayerGamePlayerID;

// The registry's two maps: identifier -> player, identifier -> that player's change-observer token.
// Absent until the first add; the local-player module's deinitialise empties and drops them.
using PlayerMap = std::unordered_map<std::string, platform::PlayerPtr>;
using PlayerObserverMap = std::unordered_map<std::string, platform::ObserverToken>;
extern std::optional<PlayerMap> m_players;
extern std::optional<PlayerObserverMap> m_playerObservers;

// The local-player channel, for the modules that report on it too (friends): the request-error
// observer sees each event, then the callback held now gets it.
void SendLocalPlayerEvent(const char* eventName, const std::string& payload);
// Whether Unity_InitialiseGameCenterLocalPlayer has succeeded since the last deinitialise.
bool IsLocalPlayerModuleInitialised();

// Load-time state of the registry: both maps absent. Touches no platform object.
void ResetPlayerRegistry();

// For the requests of other modules that report on the local-player channel (achievements): the
// same as SendLocalPlayerEvent.
void SendLocalPlayerChannelEvent(const char* eventName, const std::string& payload);

// For tests and invariant checks: how many identifiers each of the registry's two maps holds
// (-1 when the map does not exist), and whether both hold exactly the same identifiers.
std::ptrdiff_t RegisteredPlayerCount();
std::ptrdiff_t RegisteredObserverCount();
bool RegistryMapsAgree();

}  // namespace qz
