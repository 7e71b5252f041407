// GameKit on a Mac: players, the local player with its sign-in and identity verification, and
// player loads.

#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"
#include "platform/apple/SavedGames.h"

namespace platform::apple {

ErrorPtr gameKitError(int64_t code, const std::string& description) {
    // GameKit may be missing from the process (its constants are weakly linked); the text is the same.
    NSString* domain = &GKErrorDomain != nullptr ? GKErrorDomain : nil;
    return makeError(toString(domain).value_or(kGKErrorDomain), code,
                     {{kLocalizedDescriptionKey, Value(description)}});
}

namespace {

Identities<Player>& players() {
    static auto* const identities = new Identities<Player>();
    return *identities;
}

// ---- Players ----------------------------------------------------------------------------------

template <class Base>
class PlayerObject : public Base, public Backed {
public:
    explicit PlayerObject(GKPlayer* _Nonnull player) : m_player(player) { rememberSender(sender(), player); }
    ~PlayerObject() override {
        forgetSender(sender());
        players().forget((__bridge const void*)m_player);
    }
    id _Nullable object() const override { return m_player; }

    std::optional<std::string> gamePlayerID() const override {
        if (@available(macOS 10.14.6, *)) return toString(m_player.gamePlayerID);
        return std::nullopt;
    }
    std::optional<std::string> teamPlayerID() const override {
        if (@available(macOS 10.14.6, *)) return toString(m_player.teamPlayerID);
        return std::nullopt;
    }
    QZ_DEPRECATED_USE_BEGIN
    std::optional<std::string> playerID() const override { return toString(m_player.playerID); }
    QZ_DEPRECATED_USE_END
    std::optional<std::string> alias() const override { return toString(m_player.alias); }
    std::optional<std::string> displayName() const override { return toString(m_player.displayName); }

    void loadPhotoForSize(int64_t photoSize, ImageHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        if (photoSize != GKPhotoSizeSmall && photoSize != GKPhotoSizeNormal) {
            onMainQueue(^{
                done->run(nullptr, gameKitError(kGKErrorInvalidParameter, "The photo size is 0 (small) or 1 (normal)."));
            });
            return;
        }
        // The block holds the player until its answer is delivered: the interface object that holds
        // it may go while GameKit loads.
        GKPlayer* player = m_player;
        const auto raised = guarded("[GKPlayer loadPhotoForSize:withCompletionHandler:]", ^{
            [player loadPhotoForSize:static_cast<GKPhotoSize>(photoSize)
               withCompletionHandler:^(NSImage* photo, NSError* error) {
                   onMainQueue(^{
                       (void)player;
                       ErrorPtr failure = toError(error);
                       done->run(failure ? nullptr : wrapImage(photo), failure);
                   });
               }];
        });
        if (raised) answerLater(done, ImagePtr(), raisedGameKitError(*raised));
    }

protected:
    const void* _Nonnull sender() const { return static_cast<const Player*>(this); }

    GKPlayer* _Nonnull m_player;
};

class ApplePlayer final : public PlayerObject<Player> {
public:
    using PlayerObject::PlayerObject;
};

// ---- The local player -------------------------------------------------------------------------

GKLocalPlayer* _Nonnull sharedLocalPlayer() {
    if (@available(macOS 10.15, *)) return GKLocalPlayer.local;
    return GKLocalPlayer.localPlayer;
}

void deliverVerification(const std::shared_ptr<Completion<IdentityVerificationHandler>>& done,
                         NSURL* _Nullable publicKeyURL, NSData* _Nullable signature, NSData* _Nullable salt,
                         uint64_t timestamp, NSError* _Nullable error) {
    if (ErrorPtr failure = toError(error)) {
        done->run(std::nullopt, std::nullopt, std::nullopt, 0, failure);
        return;
    }
    done->run(publicKeyURL ? toString(publicKeyURL.absoluteString) : std::nullopt, toBytes(signature),
              toBytes(salt), timestamp, nullptr);
}

class AppleLocalPlayer final : public PlayerObject<LocalPlayer> {
public:
    explicit AppleLocalPlayer(GKLocalPlayer* _Nonnull player)
        : PlayerObject(player), m_handler(ownedOnMainThread(new AuthenticateHandler())) {}

    bool isAuthenticated() const override { return local().authenticated != NO; }
    bool isUnderage() const override { return local().underage != NO; }
    bool isMultiplayerGamingRestricted() const override {
        if (@available(macOS 10.15, *)) return local().multiplayerGamingRestricted != NO;
        return false;
    }
    bool isPersonalizedCommunicationRestricted() const override {
        if (@available(macOS 11.0, *)) return local().personalizedCommunicationRestricted != NO;
        return false;
    }

    // GameKit runs its handler whenever sign-in needs the game or its state changes; each run reaches
    // the handler installed at that moment, on the main thread, in GameKit's order.
    void setAuthenticateHandler(AuthenticateHandler handler) override {
        const bool installing = static_cast<bool>(handler);
        *m_handler = std::move(handler);
        std::shared_ptr<AuthenticateHandler> current = m_handler;
        GKLocalPlayer* player = local();
        onMainThreadNow(^{
            if (!installing) {
                player.authenticateHandler = nil;
                return;
            }
            player.authenticateHandler = ^(NSViewController* viewController, NSError* error) {
                onMainQueue(^{
                    // A copy: the handler may install another while it runs.
                    AuthenticateHandler run = *current;
                    if (run) run(wrapViewController(viewController), toError(error));
                });
            };
        });
    }

    void fetchItemsForIdentityVerificationSignature(IdentityVerificationHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        if (@available(macOS 10.15.5, *)) {
            GKLocalPlayer* player = local();
            const auto raised = guarded("[GKLocalPlayer fetchItemsForIdentityVerificationSignature:]", ^{
                [player fetchItemsForIdentityVerificationSignature:^(NSURL* publicKeyURL, NSData* signature,
                                                                     NSData* salt, uint64_t timestamp, NSError* error) {
                    onMainQueue(^{
                        deliverVerification(done, publicKeyURL, signature, salt, timestamp, error);
                    });
                }];
            });
            if (raised) answerLater(done, std::optional<std::string>(), std::optional<Bytes>(), std::optional<Bytes>(), uint64_t{0},
                                   raisedGameKitError(*raised));
            return;
        }
        onMainQueue(^{
            done->run(std::nullopt, std::nullopt, std::nullopt, 0,
                      gameKitError(kGKErrorNotSupported,
                                   "fetchItemsForIdentityVerificationSignature: needs macOS 10.15.5 or later."));
        });
    }

    // Before macOS 10.15.5 only.
    void generateIdentityVerificationSignature(IdentityVerificationHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKLocalPlayer* player = local();
        const auto raised = guarded("[GKLocalPlayer generateIdentityVerificationSignatureWithCompletionHandler:]", ^{
            QZ_DEPRECATED_USE_BEGIN
            [player generateIdentityVerificationSignatureWithCompletionHandler:^(
                        NSURL* publicKeyURL, NSData* signature, NSData* salt, uint64_t timestamp, NSError* error) {
                onMainQueue(^{
                    deliverVerification(done, publicKeyURL, signature, salt, timestamp, error);
                });
            }];
            QZ_DEPRECATED_USE_END
        });
        if (raised) answerLater(done, std::optional<std::string>(), std::optional<Bytes>(), std::optional<Bytes>(), uint64_t{0},
                                   raisedGameKitError(*raised));
    }

    // Friends.mm
    void loadFriendsAuthorizationStatus(FriendsAuthorizationStatusHandler completionHandler) override {
        apple::loadFriendsAuthorizationStatus(local(), std::move(completionHandler));
    }
    void loadFriends(PlayersHandler completionHandler) override {
        apple::loadFriends(local(), std::move(completionHandler));
    }
    void loadFriendsWithIdentifiers(const std::vector<std::string>& identifiers,
                                    PlayersHandler completionHandler) override {
        apple::loadFriendsWithIdentifiers(local(), identifiers, std::move(completionHandler));
    }
    void loadRecentPlayers(PlayersHandler completionHandler) override {
        apple::loadRecentPlayers(local(), std::move(completionHandler));
    }
    void loadChallengableFriends(PlayersHandler completionHandler) override {
        apple::loadChallengableFriends(local(), std::move(completionHandler));
    }
    // Saved games and the listener registration (SavedGames.mm).
    void fetchSavedGames(SavedGamesHandler completionHandler) override {
        apple::fetchSavedGames(local(), std::move(completionHandler));
    }
    void saveGameData(DataPtr data, const std::string& name, SavedGameHandler completionHandler) override {
        apple::saveGameData(local(), std::move(data), name, std::move(completionHandler));
    }
    void deleteSavedGamesWithName(const std::string& name, std::function<void(ErrorPtr error)> completionHandler) override {
        apple::deleteSavedGamesWithName(local(), name, std::move(completionHandler));
    }
    void resolveConflictingSavedGames(const std::vector<SavedGamePtr>& conflictingSavedGames, DataPtr data,
                                      SavedGamesHandler completionHandler) override {
        apple::resolveConflictingSavedGames(local(), conflictingSavedGames, std::move(data), std::move(completionHandler));
    }
    void registerListener(std::weak_ptr<LocalPlayerListener> listener) override {
        apple::registerListener(local(), std::move(listener));
    }
    void unregisterListener(const LocalPlayerListener* listener) override { apple::unregisterListener(local(), listener); }

private:
    GKLocalPlayer* _Nonnull local() const { return (GKLocalPlayer*)m_player; }

    std::shared_ptr<AuthenticateHandler> m_handler;
};

// The local player's interface object lives for the process, as GameKit's shared object does.
const std::shared_ptr<AppleLocalPlayer>& localPlayerObject() {
    static const auto* const object = [] {
        GKLocalPlayer* player = sharedLocalPlayer();
        auto* made = new std::shared_ptr<AppleLocalPlayer>(std::make_shared<AppleLocalPlayer>(player));
        players().remember(player, *made);
        return made;
    }();
    return *object;
}

}  // namespace

// ---- Conversions of players ---------------------------------------------------------------------

PlayerPtr wrapPlayer(GKPlayer* player) {
    if (![player isKindOfClass:[GKPlayer class]]) return nullptr;
    if ([player isKindOfClass:[GKLocalPlayer class]]) {
        const std::shared_ptr<AppleLocalPlayer>& local = localPlayerObject();
        if (local->object() == player) return local;
    }
    return players().wrap(player, [&] { return std::make_shared<ApplePlayer>(player); });
}

std::optional<std::vector<PlayerPtr>> wrapPlayers(NSArray* playerList) {
    return wrapEach(playerList, [](id player) { return wrapPlayer(player); });
}

NSArray<GKPlayer*>* toGKPlayers(const std::vector<PlayerPtr>& playerList) {
    NSMutableArray<GKPlayer*>* gameKitPlayers = [NSMutableArray arrayWithCapacity:playerList.size()];
    for (const PlayerPtr& player : playerList) {
        GKPlayer* gameKitPlayer = objectOf<GKPlayer>(player);
        if (!gameKitPlayer) continue;
        guarded("[NSMutableArray addObject:]", ^{
            [gameKitPlayers addObject:gameKitPlayer];
        });
    }
    return gameKitPlayers;
}

// ---- The framework -------------------------------------------------------------------------------

LocalPlayerPtr ApplePlatform::localPlayer() { return localPlayerObject(); }

void ApplePlatform::loadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                              PlayersHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSArray<NSString*>* gameKitIdentifiers = toNSStrings(identifiers);
    const auto raised = guarded("[GKPlayer loadPlayersForIdentifiers:withCompletionHandler:]", ^{
        [GKPlayer loadPlayersForIdentifiers:gameKitIdentifiers
                      withCompletionHandler:^(NSArray<GKPlayer*>* loaded, NSError* error) {
                          onMainQueue(^{
                              if (ErrorPtr failure = toError(error)) {
                                  done->run(std::nullopt, failure);
                              } else {
                                  done->run(wrapPlayers(loaded), nullptr);
                              }
                          });
                      }];
    });
    if (raised) answerLater(done, std::optional<std::vector<PlayerPtr>>(), raisedGameKitError(*raised));
}

}  // namespace platform::apple
