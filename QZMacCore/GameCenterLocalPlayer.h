#pragma once
// The player registry and the local-player module's state that the registry reads. The leaderboard
// module registers the players of loaded entries here and looks players up by identifier.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
//
// Both are kept in one table: each identifier's node holds its player and the token of its observer,
// the identifier's text in the same allocation. PlayerObserverMap counts the nodes that hold a token,
// and keeps apart only tokens put in it without a player (which the registry itself never does).
class PlayerMap {
  public:
    struct Node;

    // Iterates as (identifier, player) pairs, in no particular order.
    class const_iterator {
      public:
        std::pair<std::string, const platform::PlayerPtr&> operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const const_iterator& other) const { return m_node != other.m_node; }

      private:
        friend class PlayerMap;
        const_iterator(const PlayerMap* map, size_t bucket, const Node* node)
            : m_map(map), m_bucket(bucket), m_node(node) {}
        const PlayerMap* m_map;
        size_t m_bucket;
        const Node* m_node;
    };

    PlayerMap() = default;
    PlayerMap(const PlayerMap&) = delete;
    PlayerMap& operator=(const PlayerMap&) = delete;
    ~PlayerMap();

    // Registers player under identifier without an observer; false when the identifier is taken.
    bool emplace(std::string_view identifier, platform::PlayerPtr player);
    // Unregisters identifier, ending its observer if it has one.
    size_t erase(std::string_view identifier);
    bool contains(std::string_view identifier) const;
    size_t size() const { return m_size; }
    const_iterator begin() const;
    const_iterator end() const { return const_iterator(this, m_buckets.size(), nullptr); }

    // The registry's own access (GameCenterPlayerRegistry.cpp).
    static size_t hashOf(std::string_view identifier);
    Node* find(std::string_view identifier, size_t hash) const;
    Node* insert(std::string_view identifier, size_t hash, platform::PlayerPtr player);
    void link(Node* node, size_t hash);
    void unlink(Node* node, size_t hash);
    void release(Node* node, size_t hash);
    void clearMarks();

  private:
    void grow();

    std::vector<Node*> m_buckets;  // a power of two in size, or empty
    size_t m_size = 0;
};

class PlayerObserverMap {
  public:
    // A token under identifier that no player node holds; false when the identifier has one.
    bool emplace(const std::string& identifier, platform::ObserverToken token);
    size_t erase(const std::string& identifier);
    bool contains(std::string_view identifier) const;
    size_t size() const { return m_heldByPlayers + m_apart.size(); }

    // Tokens held by the player map's nodes.
    size_t m_heldByPlayers = 0;
    std::unordered_map<std::string, platform::ObserverToken> m_apart;
};

extern std::optional<PlayerMap> m_players;
extern std::optional<PlayerObserverMap> m_playerObservers;

// The local-player channel, for the modules that report on it too (friends): the request-error
// observer sees each event, then the callback held now gets it.
void SendLocalPlayerEvent(const char* eventName, const std::string& payload);
// Whether Unity_InitialiseGameCenterLocalPlayer has succeeded since the last deinitialise.
bool IsLocalPlayerModuleInitialised();

// An entry load's turnover of registered players, with the outcome of removing every identifier of
// the previous load's list and then adding each new entry's player under its join, in order: an
// identifier that both loads name for the same player object stays registered as it is, with its
// observer, instead of leaving and coming back. Used only while both maps exist (removals then
// log nothing); Available() tells.
class PlayerTurnover {
  public:
    static bool Available();

    // The previous load's identifiers, which leave unless named again for the same player, and
    // about how many entries the new load has.
    PlayerTurnover(const std::vector<std::string>& previous, size_t entries);
    ~PlayerTurnover();
    PlayerTurnover(const PlayerTurnover&) = delete;
    PlayerTurnover& operator=(const PlayerTurnover&) = delete;

    // Each new entry in order, before Sweep: whether its join keeps a previous registration.
    void Name(std::string_view join, const platform::Player* player);
    // Removes the previous identifiers no new entry kept, in the list's order.
    void Sweep();
    // After Sweep, each new entry in the same order: registers it as addPlayer does and answers the
    // player registered under the join (good until the registry next changes).
    const platform::PlayerPtr& Add(const platform::PlayerPtr& player, const std::string& join);

    struct Leaving;
    // The first record of player's leaving with this turnover whose node no entry has taken yet
    // (null for none); left tells whether player left with it at all.
    Leaving* LeavingOf(const platform::Player* player, bool& left);
    // That record's node, with room for an identifier of that length, taken out of the turnover's
    // hands; null when it cannot take it.
    PlayerMap::Node* Take(Leaving& leaving, size_t length);
    // Whether the recorded local player is still the one Sweep found every leaving player not to be.
    bool RecordedUnchangedSinceSweep() const;

    struct Previous {
        PlayerMap::Node* node;
        size_t hash;
    };
    struct Named {
        PlayerMap::Node* node;  // kept for this entry, or null
        size_t hash;
    };
    struct Leaving {
        PlayerMap::Node* node;  // null once taken
        const platform::Player* player;
    };

  private:
    void PlaceLeaving();
    // Add's usual course in a revised page, when it applies: the node now under join, else null.
    PlayerMap::Node* TakeForNewIdentifier(const platform::Player* player, std::string_view join, size_t hash);

    std::vector<Previous> m_previous;  // the nodes the previous list named, once each
    std::vector<Named> m_named;        // per new entry
    std::vector<Leaving> m_leaving;    // out of the table, observers still registered
    std::vector<uint32_t> m_slots;     // m_leaving's places + 1 by player, open addressing
    bool m_leavingPlaced = false;      // m_slots made, at the first look that needs them
    size_t m_firstUntaken = 0;         // in m_leaving: every record before it taken
    const void* m_list;                // the previous list, which the load refills
    size_t m_next = 0;
    uint8_t m_mark;
    uint32_t m_epoch;
    uint64_t m_releasesAfterSweep = 0;
    bool m_readsGamePlayerID;
    bool m_usesKeptLists = false;
    std::optional<std::string> m_recordedAtSweep;
};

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
