// The player registry: the players the game may name by an identifier text, each with an observer of
// the platform's player-changed notification that reports "PlayerDidChange" on the local-player channel.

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

bool isRecordedLocalPlayer(const std::optional<std::string>& gamePlayerID) {
    return m_localPlayerGamePlayerID && gamePlayerID == m_localPlayerGamePlayerID;
}

}  // namespace

std::optional<std::string> GameCenterLocalPlayer::getGamePlayerID(const platform::PlayerPtr& player) {
    if (!player) return std::nullopt;
    return IsSystemAtLeast(10, 14, 6) ? player->gamePlayerID() : player->playerID();
}

void GameCenterLocalPlayer::addPlayer(const platform::PlayerPtr& player,
                                      const std::optional<std::string>& identifier) {
    if (!player) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - player is nil.");
        return;
    }
    if (!identifier) {
        QZOutput::LogError("[GameCenterLocalPlayer] [Native] addPlayer - identifier is nil.");
        return;
    }
    // The recorded local player is protected by its own game player ID, whatever the identifier.
    if (isRecordedLocalPlayer(getGamePlayerID(player))) return;

    if (!m_players) m_players.emplace();
    if (m_players->contains(*identifier)) return;
    if (!m_playerObservers) m_playerObservers.emplace();
    if (m_playerObservers->contains(*identifier)) return;

    // The action holds the identifier only, never the player, and reads the channel when it fires.
    platform::ObserverToken token = platform::current().defaultCenter().addObserverForName(
        platform::kGKPlayerDidChangeNotificationName, senderOf(player),
        [identifier = *identifier](const platform::Notification&) {
            SendEvent(m_unityGameCenterLocalPlayerCallback, "PlayerDidChange", identifier);
        });
    m_playerObservers->emplace(*identifier, std::move(token));
    m_players->emplace(*identifier, player);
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
    // Copied: the map entry goes away below.
    const platform::PlayerPtr player = found->second;
    const std::optional<std::string> gamePlayerID = getGamePlayerID(player);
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

    platform::current().defaultCenter().removeObserver(
        observer->second, platform::kGKPlayerDidChangeNotificationName, senderOf(player));
    m_playerObservers->erase(observer);
    m_players->erase(*identifier);
}

platform::PlayerPtr GameCenterLocalPlayer::findPlayer(const std::optional<std::string>& identifier) {
    if (!identifier || !m_players) return nullptr;
    auto found = m_players->find(*identifier);
    return found == m_players->end() ? nullptr : found->second;
}

std::string GameCenterLocalPlayer::playerToPlayerPropertiesJoin(const platform::PlayerPtr& player) {
    return format("%@%@%@", getGamePlayerID(player), m_gameCenterLocalPlayerSeparator,
                  player ? player->displayName() : std::nullopt);
}

void ResetPlayerRegistry() {
    m_players.reset();
    m_playerObservers.reset();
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
