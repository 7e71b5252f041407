#pragma once
// GameKit's saved games (GKSavedGame and the GKLocalPlayer (GKSavedGame) category) and the local
// player's listener (GKLocalPlayerListener), whose one registration carries every kind of event the
// plug-in hears from the local player: saved games now, invitations later.
//
// Saved games live in the player's iCloud account, not in Game Center: they need an iCloud account
// with iCloud Drive on and the game's iCloud container entitlement (GameKit answers 27,
// GKErrorUbiquityContainerUnavailable, without them). A name can hold several versions at once (a
// conflict, from devices that wrote while one was offline); saving into such a name overwrites one of
// them only: the version of this device if there is one, else the most recent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Foundation.h"

namespace platform {

class Player;
using PlayerPtr = std::shared_ptr<Player>;

inline constexpr int64_t kGKErrorUbiquityContainerUnavailable = 27;
inline constexpr int64_t kGKErrorICloudUnavailable = 35;  // macOS 14.2 on

// A game's bytes as the platform holds them (NSData on a Mac): read in place, never copied to be lent.
class Data {
  public:
    virtual ~Data() = default;
    virtual const uint8_t* bytes() const = 0;
    virtual size_t length() const = 0;
};
using DataPtr = std::shared_ptr<const Data>;

// Bytes the data owns; the vector is moved in, not copied.
class OwnedData final : public Data {
  public:
    explicit OwnedData(Bytes bytes) : m_bytes(std::move(bytes)) {}
    const uint8_t* bytes() const override { return m_bytes.data(); }
    size_t length() const override { return m_bytes.size(); }

  private:
    Bytes m_bytes;
};
inline DataPtr makeData(Bytes bytes) {
    return std::make_shared<OwnedData>(std::move(bytes));
}

class SavedGame;
using SavedGamePtr = std::shared_ptr<SavedGame>;
class Invite;

using SavedGameHandler = std::function<void(SavedGamePtr savedGame, ErrorPtr error)>;
using SavedGamesHandler =
    std::function<void(std::optional<std::vector<SavedGamePtr>> savedGames, ErrorPtr error)>;
using SavedGameDataHandler = std::function<void(DataPtr data, ErrorPtr error)>;

// GKSavedGame: one version of a saved game. Its properties are fixed when the platform hands it out;
// its data is loaded on request and fails once the version is gone (overwritten, resolved, deleted).
class SavedGame {
  public:
    virtual ~SavedGame() = default;
    virtual std::optional<std::string> name() const = 0;
    virtual std::optional<std::string> deviceName() const = 0;
    virtual OptionalDate modificationDate() const = 0;
    virtual void loadData(SavedGameDataHandler completionHandler) = 0;
};

// GKLocalPlayerListener. Every event has an empty default, so that each capability overrides only its
// own; the platform calls them on the main thread (on the host's thread in the simulated platform).
class LocalPlayerListener {
  public:
    virtual ~LocalPlayerListener() = default;
    // player:didModifySavedGame: another device changed a saved game.
    virtual void playerDidModifySavedGame(const PlayerPtr& player, const SavedGamePtr& savedGame) {
        (void)player;
        (void)savedGame;
    }
    // player:hasConflictingSavedGames: the versions of a name that are now in conflict.
    virtual void playerHasConflictingSavedGames(const PlayerPtr& player,
                                                const std::vector<SavedGamePtr>& savedGames) {
        (void)player;
        (void)savedGames;
    }
    // player:didAcceptInvite: the local player accepted an invitation (in the system's UI); the
    // game asks the matchmaker for the invitation's match.
    virtual void playerDidAcceptInvite(const PlayerPtr& player, const std::shared_ptr<Invite>& invite) {
        (void)player;
        (void)invite;
    }
    // player:didRequestMatchWithRecipients: the player chose, in Game Center, to play with these.
    virtual void playerDidRequestMatchWithRecipients(const PlayerPtr& player,
                                                     const std::vector<PlayerPtr>& recipients) {
        (void)player;
        (void)recipients;
    }
};

// The saved-game members of GKLocalPlayer (macOS 10.10 on) and its listener registration; LocalPlayer
// has them all.
class LocalPlayerSavedGames {
  public:
    virtual ~LocalPlayerSavedGames() = default;
    // Every version of every saved game.
    virtual void fetchSavedGames(SavedGamesHandler completionHandler) = 0;
    // Saves under the name: a new saved game, or over one version of an existing one (above).
    virtual void saveGameData(DataPtr data, const std::string& name, SavedGameHandler completionHandler) = 0;
    // Deletes every version of the name.
    virtual void deleteSavedGamesWithName(const std::string& name,
                                          std::function<void(ErrorPtr error)> completionHandler) = 0;
    // Deletes exactly the versions given (of one name), saves the data as a new version and answers it
    // first, followed by the versions of the name that remain.
    virtual void resolveConflictingSavedGames(const std::vector<SavedGamePtr>& conflictingSavedGames,
                                              DataPtr data, SavedGamesHandler completionHandler) = 0;

    // registerListener: once per listener (twice is undefined on a Mac). The platform holds the listener
    // weakly, as nothing says GameKit retains it: the registrant keeps it alive until it unregisters.
    virtual void registerListener(std::weak_ptr<LocalPlayerListener> listener) = 0;
    // unregisterListener:; one not registered is ignored.
    virtual void unregisterListener(const LocalPlayerListener* listener) = 0;
};

}  // namespace platform
