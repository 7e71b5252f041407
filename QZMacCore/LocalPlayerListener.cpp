/*
 * Keeps one listener object between the local player and the modules that handle saved games and
 * invitations. Require sets a need bit and registers the listener, an event is passed on if its
 * bit is set, and Release clears the bit and unregisters once no bit is left.
 */
#include "QZMacCore/LocalPlayerListener.h"

#include <memory>

#include "QZMacCore/GameCenterMatches.h"
#include "QZMacCore/GameCenterSavedGames.h"
#include "platform/Platform.h"

namespace qz::local_player_listener {

namespace {

// Forwards each event to the capability that needs it, while it does.
class Listener final : public platform::LocalPlayerListener {
  public:
    void playerDidModifySavedGame(const platform::PlayerPtr& player,
                                  const platform::SavedGamePtr& savedGame) override {
        (void)player;
        if (m_needs & kSavedGames) SavedGamesDidModify(savedGame);
    }
    void playerHasConflictingSavedGames(const platform::PlayerPtr& player,
                                        const std::vector<platform::SavedGamePtr>& savedGames) override {
        (void)player;
        if (m_needs & kSavedGames) SavedGamesHaveConflict(savedGames);
    }
    void playerDidAcceptInvite(const platform::PlayerPtr& player, const platform::InvitePtr& invite) override {
        (void)player;
        if (m_needs & kInvitations) MatchesDidAcceptInvite(invite);
    }
    void playerDidRequestMatchWithRecipients(const platform::PlayerPtr& player,
                                             const std::vector<platform::PlayerPtr>& recipients) override {
        (void)player;
        if (m_needs & kInvitations) MatchesDidRequestMatch(recipients);
    }

    unsigned m_needs = 0;
};

std::shared_ptr<Listener> s_listener;
// The local player it is registered with: the one it is unregistered from.
platform::LocalPlayerPtr s_registeredWith;

}  // namespace

// The bit is set before registering, so an event that arrives during registration already finds
// it. With no local player the listener and its bits stay, and the next Require tries to register
// again.
void Require(Need need) {
    if (!s_listener) s_listener = std::make_shared<Listener>();
    s_listener->m_needs |= need;
    if (s_registeredWith) return;
    s_registeredWith = platform::current().localPlayer();
    if (s_registeredWith) s_registeredWith->registerListener(s_listener);
}

// With both needs set the bits are 3: releasing kSavedGames leaves 2 and the registration stays,
// then releasing kInvitations leaves 0 and ends it.
void Release(Need need) {
    if (!s_listener) return;
    s_listener->m_needs &= ~static_cast<unsigned>(need);
    if (s_listener->m_needs != 0) return;
    // Unregistering takes the raw pointer, so it comes before the shared pointers are dropped.
    if (s_registeredWith) s_registeredWith->unregisterListener(s_listener.get());
    s_registeredWith.reset();
    s_listener.reset();
}

bool IsRegistered() {
    return s_registeredWith != nullptr;
}

// Ends the registration whatever bits are still set.
void Reset() {
    if (s_registeredWith && s_listener) s_registeredWith->unregisterListener(s_listener.get());
    s_registeredWith.reset();
    s_listener.reset();
}

}  // namespace qz::local_player_listener
