// The player registry: the players the game may name by an identifier text, each with an observer of
// the platform's player-changed notification that reports "PlayerDidChange" on the local-player channel.

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "platform/Platform.h"

namespace qz {

std::optional<PlayerMap> m_players;
std::optional<PlayerObserverMap> m_playerObservers;

namespace {

// The notification centre filters by sender identity: the player object's address as a Player.
const void* senderOf(const platform::PlayerPtr& player) {
    return static_cast<const void*>(player.get());
}

// Made once: every add and remove names the notification.
const std::string& playerDidChangeName() {
    static const std::string name(platform::kGKPlayerDidChangeNotificationName);
    return name;
}

// An entry load's completion removes the players of the previous load and registers about as many
// new ones. The nodes its removals take out of the two maps are kept, with their keys' buffers, and
// its adds put them back under the new identifiers: the replacement allocates nothing in the maps.
// Spares only ever come from entries removed, and adds use them up before making new nodes, so
// they never outnumber the most identifiers the registry has held at once.
std::vector<PlayerMap::node_type> s_sparePlayerNodes;
std::vector<PlayerObserverMap::node_type> s_spareObserverNodes;

// The place of identifier in map, and whether it is new there: made from a spare node if there is
// one. An identifier already present keeps its entry and the spare stays spare.
template <class Map>
std::pair<typename Map::iterator, bool> placeFor(Map& map, std::vector<typename Map::node_type>& spares,
                                                 const std::string& identifier) {
    if (spares.empty()) return map.try_emplace(identifier);
    typename Map::node_type node = std::move(spares.back());
    spares.pop_back();
    node.key() = identifier;
    auto placed = map.insert(std::move(node));
    if (!placed.inserted) spares.push_back(std::move(placed.node));
    return {placed.position, placed.inserted};
}

// Removes the entry at `at`: its value is let go of at once, its node kept as a spare.
template <class Map>
void release(Map& map, std::vector<typename Map::node_type>& spares, typename Map::iterator at) {
    typename Map::node_type node = map.extract(at);
    node.mapped() = {};
    spares.push_back(std::move(node));
}

// A change observer's action: "PlayerDidChange" with its identifier, on the local-player channel as
// it is when the notification arrives. It holds its own copy of the identifier and nothing else,
// never the player. A copy short enough (entry joins and game player IDs are) is kept in the action
// itself, as the channel takes it, so that starting an observer costs one allocation rather than two.
class PlayerDidChangeAction {
  public:
    explicit PlayerDidChangeAction(const std::string& identifier) {
        if (identifier.size() < m_short.size()) {
            std::memcpy(m_short.data(), identifier.data(), identifier.size());
            m_short[identifier.size()] = '\0';
        } else {
            m_long = identifier;
        }
    }

    void operator()(const platform::Notification&) const {
        SendEvent(m_unityGameCenterLocalPlayerCallback, "PlayerDidChange",
                  m_long.empty() ? m_short.data() : m_long.c_str());
    }

  private:
    std::string m_long;  // the copy when it does not fit in m_short; it is never empty then
    std::array<char, 72> m_short{};
};

bool isRecordedLocalPlayer(const std::optional<std::string>& gamePlayerID) {
    return m_localPlayerGamePlayerID && gamePlayerID == m_localPlayerGamePlayerID;
}

}  // namespace

std::optional<std::string> GameCenterLocalPlayer::getGamePlayerID(const platform::PlayerPtr& player) {
    if (!player) return std::nullopt;
    return IsSystemAtLeast(10, 14, 6) ? player->gamePlayerID() : player->playerID();
}

platform::PlayerPtr GameCenterLocalPlayer::addPlayer(const platform::PlayerPtr& player,
                                                     const std::optional<std::string>& identifier) {
    if (!player) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - player is nil.");
        return findPlayer(identifier);
    }
    if (!identifier) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - identifier is nil.");
        return nullptr;
    }
    // The recorded local player is protected by its own game player ID, whatever the identifier.
    // With none recorded the ID decides nothing, so it is not read.
    if (m_localPlayerGamePlayerID && isRecordedLocalPlayer(getGamePlayerID(player))) return findPlayer(identifier);

    // One lookup per map: the identifier's place in each is taken at once, and given back should
    // the add stop before both are filled.
    if (!m_players) m_players.emplace();
    auto [playerSlot, isNewPlayer] = placeFor(*m_players, s_sparePlayerNodes, *identifier);
    if (!isNewPlayer) return playerSlot->second;
    if (!m_playerObservers) m_playerObservers.emplace();
    auto [observerSlot, isNewObserver] = placeFor(*m_playerObservers, s_spareObserverNodes, *identifier);
    if (!isNewObserver) {
        release(*m_players, s_sparePlayerNodes, playerSlot);
        return nullptr;
    }

    try {
        observerSlot->second = platform::current().defaultCenter().addObserverForName(
            playerDidChangeName(), senderOf(player), PlayerDidChangeAction(*identifier));
    } catch (...) {
        m_playerObservers->erase(observerSlot);
        m_players->erase(playerSlot);
        throw;
    }
    playerSlot->second = player;
    return player;
}

void GameCenterLocalPlayer::removePlayer(const std::optional<std::string>& identifier) {
    if (!identifier) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] removePlayer - identifier is nil.");
        return;
    }
    if (!m_players) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] removePlayer - Player with identifier '%@' cannot be removed "
            "because "
            "m_players are nil.",
            *identifier);
        return;
    }
    auto found = m_players->find(*identifier);
    if (found == m_players->end()) return;
    // The entry stays in place until the last step.
    const platform::PlayerPtr& player = found->second;
    // Read only where it decides something: the local player's protection, or the line below.
    const std::optional<std::string> gamePlayerID =
        m_localPlayerGamePlayerID || !m_playerObservers ? getGamePlayerID(player) : std::nullopt;
    if (isRecordedLocalPlayer(gamePlayerID)) return;
    if (!m_playerObservers) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] removePlayer - Player with displayName '%@' and gamePlayerID "
            "'%@' "
            "cannot be removed because m_playerObjservers are nil.",
            player ? player->displayName() : std::nullopt, gamePlayerID);
        return;
    }
    auto observer = m_playerObservers->find(*identifier);
    if (observer == m_playerObservers->end()) return;

    platform::current().defaultCenter().removeObserver(observer->second, playerDidChangeName(),
                                                       senderOf(player));
    release(*m_playerObservers, s_spareObserverNodes, observer);
    release(*m_players, s_sparePlayerNodes, found);
}

platform::PlayerPtr GameCenterLocalPlayer::findPlayer(const std::optional<std::string>& identifier) {
    if (!identifier || !m_players) return nullptr;
    auto found = m_players->find(*identifier);
    return found == m_players->end() ? nullptr : found->second;
}

std::string GameCenterLocalPlayer::playerToPlayerPropertiesJoin(const platform::PlayerPtr& player) {
    std::string join;
    appendPlayerPropertiesJoin(join, player);
    return join;
}

void GameCenterLocalPlayer::appendPlayerPropertiesJoin(std::string& out, const platform::PlayerPtr& player) {
    // As "%@%@%@" writes them: an absent text is "(null)".
    auto append = [&out](const std::optional<std::string>& text) { out.append(text ? *text : "(null)"); };
    append(getGamePlayerID(player));
    append(m_gameCenterLocalPlayerSeparator);
    append(player ? player->displayName() : std::nullopt);
}

void ResetPlayerRegistry() {
    m_players.reset();
    m_playerObservers.reset();
    s_sparePlayerNodes = decltype(s_sparePlayerNodes)();
    s_spareObserverNodes = decltype(s_spareObserverNodes)();
}

std::ptrdiff_t RegisteredPlayerCount() {
    return m_players ? static_cast<std::ptrdiff_t>(m_players->size()) : -1;
}

std::ptrdiff_t RegisteredObserverCount() {
    return m_playerObservers ? static_cast<std::ptrdiff_t>(m_playerObservers->size()) : -1;
}

bool RegistryMapsAgree() {
    if (m_players.has_value() != m_playerObservers.has_value()) {
        // An add creates m_players a step before m_playerObservers; an empty map stands for an absent one.
        return (m_players ? m_players->size() : m_playerObservers->size()) == 0;
    }
    if (!m_players) return true;
    if (m_players->size() != m_playerObservers->size()) return false;
    for (const auto& [identifier, player] : *m_players) {
        if (!m_playerObservers->contains(identifier)) return false;
    }
    return true;
}

}  // namespace qz
