// Saved games on a Mac: GKSavedGame behind the interface's saved games (one interface object per
// GKSavedGame while both live), the GKLocalPlayer saved-game calls, and the plug-in's one
// GKLocalPlayerListener, kept alive here while it is registered (GameKit is not known to retain it).
// The game's bytes reach GameKit without another copy: NSData reads them in place and lets them go
// when it is done; loaded data is lent from GameKit's NSData as it is.

#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include <unordered_map>
#include <utility>

#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Matches.h"
#include "platform/apple/Objects.h"
#include "platform/apple/SavedGames.h"

using platform::LocalPlayerListener;

// Forwards GameKit's listener calls to the interface's listener, on the main thread.
@interface QZLocalPlayerListener : NSObject <GKLocalPlayerListener>
- (instancetype _Nonnull)initWithListener:(std::weak_ptr<LocalPlayerListener>)listener;
@end

namespace platform::apple {

namespace {

Identities<SavedGame>& savedGames() {
    static auto* const identities = new Identities<SavedGame>();
    return *identities;
}

// GameKit's data, lent as it is.
class AppleData final : public Data {
public:
    explicit AppleData(NSData* _Nonnull data) : m_data(data) {}
    const uint8_t* bytes() const override { return static_cast<const uint8_t*>(m_data.bytes); }
    size_t length() const override { return m_data.length; }

private:
    NSData* _Nonnull m_data;
};

class AppleSavedGame final : public SavedGame, public Backed {
public:
    explicit AppleSavedGame(GKSavedGame* _Nonnull savedGame) : m_savedGame(savedGame) {}
    ~AppleSavedGame() override { savedGames().forget((__bridge const void*)m_savedGame); }
    id _Nullable object() const override { return m_savedGame; }

    std::optional<std::string> name() const override { return toString(m_savedGame.name); }
    std::optional<std::string> deviceName() const override { return toString(m_savedGame.deviceName); }
    OptionalDate modificationDate() const override { return toDate(m_savedGame.modificationDate); }

    void loadData(SavedGameDataHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        // The block holds the saved game until the answer is delivered.
        GKSavedGame* savedGame = m_savedGame;
        const auto raised = guarded("[GKSavedGame loadDataWithCompletionHandler:]", ^{
            [savedGame loadDataWithCompletionHandler:^(NSData* data, NSError* error) {
                onMainQueue(^{
                    (void)savedGame;
                    if (ErrorPtr failure = toError(error)) return done->run(DataPtr(), failure);
                    // No data and no error reads as no bytes.
                    if (![data isKindOfClass:[NSData class]]) return done->run(makeData({}), nullptr);
                    done->run(lendData(data), nullptr);
                });
            }];
        });
        if (raised) answerLater(done, DataPtr(), raisedGameKitError(*raised));
    }

private:
    GKSavedGame* _Nonnull m_savedGame;
};

SavedGamePtr wrapSavedGame(GKSavedGame* _Nullable savedGame) {
    if (![savedGame isKindOfClass:[GKSavedGame class]]) return nullptr;
    return savedGames().wrap(savedGame, [&] { return std::make_shared<AppleSavedGame>(savedGame); });
}

std::optional<std::vector<SavedGamePtr>> wrapSavedGames(NSArray* _Nullable list) {
    return wrapEach(list, [](id savedGame) { return wrapSavedGame(savedGame); });
}

// The plug-in's listeners as GameKit holds them: the Objective-C object of each registered one.
std::unordered_map<const LocalPlayerListener*, QZLocalPlayerListener*>& registered() {
    static auto* const listeners = new std::unordered_map<const LocalPlayerListener*, QZLocalPlayerListener*>();
    return *listeners;
}

}  // namespace

DataPtr lendData(NSData* _Nonnull data) {
    return std::make_shared<AppleData>(data);
}

NSData* _Nonnull toNSData(DataPtr data) {
    if (!data) data = makeData({});
    void* bytes = const_cast<uint8_t*>(data->bytes());
    const NSUInteger length = data->length();
    return [[NSData alloc] initWithBytesNoCopy:bytes
                                        length:length
                                   deallocator:^(void*, NSUInteger) {
                                       // Holding the data is all the block does: it goes with the block.
                                       (void)data;
                                   }];
}

void fetchSavedGames(GKLocalPlayer* player, SavedGamesHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKLocalPlayer fetchSavedGamesWithCompletionHandler:]", ^{
        [player fetchSavedGamesWithCompletionHandler:^(NSArray<GKSavedGame*>* list, NSError* error) {
            onMainQueue(^{
                if (ErrorPtr failure = toError(error)) return done->run(std::nullopt, failure);
                done->run(wrapSavedGames(list), nullptr);
            });
        }];
    });
    if (raised) answerLater(done, std::optional<std::vector<SavedGamePtr>>(), raisedGameKitError(*raised));
}

void saveGameData(GKLocalPlayer* player, DataPtr data, const std::string& name, SavedGameHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSData* bytes = toNSData(std::move(data));
    NSString* gameKitName = toNSString(name);
    const auto raised = guarded("[GKLocalPlayer saveGameData:withName:completionHandler:]", ^{
        [player saveGameData:bytes
                    withName:gameKitName
           completionHandler:^(GKSavedGame* savedGame, NSError* error) {
               onMainQueue(^{
                   if (ErrorPtr failure = toError(error)) return done->run(SavedGamePtr(), failure);
                   done->run(wrapSavedGame(savedGame), nullptr);
               });
           }];
    });
    if (raised) answerLater(done, SavedGamePtr(), raisedGameKitError(*raised));
}

void deleteSavedGamesWithName(GKLocalPlayer* player, const std::string& name,
                              std::function<void(ErrorPtr error)> completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSString* gameKitName = toNSString(name);
    const auto raised = guarded("[GKLocalPlayer deleteSavedGamesWithName:completionHandler:]", ^{
        [player deleteSavedGamesWithName:gameKitName
                       completionHandler:^(NSError* error) {
                           onMainQueue(^{
                               done->run(toError(error));
                           });
                       }];
    });
    if (raised) answerLater(done, raisedGameKitError(*raised));
}

void resolveConflictingSavedGames(GKLocalPlayer* player, const std::vector<SavedGamePtr>& conflictingSavedGames,
                                  DataPtr data, SavedGamesHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    NSMutableArray<GKSavedGame*>* versions = [NSMutableArray arrayWithCapacity:conflictingSavedGames.size()];
    for (const SavedGamePtr& savedGame : conflictingSavedGames) {
        GKSavedGame* version = objectOf<GKSavedGame>(savedGame);
        if (!version) continue;
        guarded("[NSMutableArray addObject:]", ^{
            [versions addObject:version];
        });
    }
    NSData* bytes = toNSData(std::move(data));
    const auto raised = guarded("[GKLocalPlayer resolveConflictingSavedGames:withData:completionHandler:]", ^{
        [player resolveConflictingSavedGames:versions
                                    withData:bytes
                           completionHandler:^(NSArray<GKSavedGame*>* list, NSError* error) {
                               onMainQueue(^{
                                   if (ErrorPtr failure = toError(error)) return done->run(std::nullopt, failure);
                                   done->run(wrapSavedGames(list), nullptr);
                               });
                           }];
    });
    if (raised) answerLater(done, std::optional<std::vector<SavedGamePtr>>(), raisedGameKitError(*raised));
}

void registerListener(GKLocalPlayer* player, std::weak_ptr<LocalPlayerListener> listener) {
    const LocalPlayerListener* key = listener.lock().get();
    if (!key || registered().count(key)) return;
    QZLocalPlayerListener* object = [[QZLocalPlayerListener alloc] initWithListener:std::move(listener)];
    registered()[key] = object;
    guarded("[GKLocalPlayer registerListener:]", ^{
        [player registerListener:object];
    });
}

void unregisterListener(GKLocalPlayer* player, const LocalPlayerListener* listener) {
    auto found = registered().find(listener);
    if (found == registered().end()) return;
    QZLocalPlayerListener* object = found->second;
    registered().erase(found);
    guarded("[GKLocalPlayer unregisterListener:]", ^{
        [player unregisterListener:object];
    });
}

}  // namespace platform::apple

@implementation QZLocalPlayerListener {
    std::weak_ptr<LocalPlayerListener> _listener;
}

- (instancetype)initWithListener:(std::weak_ptr<LocalPlayerListener>)listener {
    self = [super init];
    if (self) _listener = std::move(listener);
    return self;
}

// GameKit's thread for these is not documented: the plug-in hears them on the main thread, and
// wraps the objects there, where the identity maps live.
- (void)player:(GKPlayer*)player didModifySavedGame:(GKSavedGame*)savedGame {
    std::weak_ptr<LocalPlayerListener> weak = _listener;
    platform::apple::onMainQueue(^{
        std::shared_ptr<LocalPlayerListener> listener = weak.lock();
        if (!listener) return;
        platform::SavedGamePtr wrapped = platform::apple::wrapSavedGame(savedGame);
        if (wrapped) listener->playerDidModifySavedGame(platform::apple::wrapPlayer(player), wrapped);
    });
}

- (void)player:(GKPlayer*)player hasConflictingSavedGames:(NSArray<GKSavedGame*>*)list {
    std::weak_ptr<LocalPlayerListener> weak = _listener;
    platform::apple::onMainQueue(^{
        std::shared_ptr<LocalPlayerListener> listener = weak.lock();
        if (!listener) return;
        listener->playerHasConflictingSavedGames(
            platform::apple::wrapPlayer(player),
            platform::apple::wrapSavedGames(list).value_or(std::vector<platform::SavedGamePtr>{}));
    });
}

// Invitations (GKInviteEventListener), the same way.
- (void)player:(GKPlayer*)player didAcceptInvite:(GKInvite*)invite {
    std::weak_ptr<LocalPlayerListener> weak = _listener;
    platform::apple::onMainQueue(^{
        std::shared_ptr<LocalPlayerListener> listener = weak.lock();
        if (!listener) return;
        platform::InvitePtr wrapped = platform::apple::wrapInvite(invite);
        if (wrapped) listener->playerDidAcceptInvite(platform::apple::wrapPlayer(player), wrapped);
    });
}

- (void)player:(GKPlayer*)player didRequestMatchWithRecipients:(NSArray<GKPlayer*>*)recipientPlayers {
    std::weak_ptr<LocalPlayerListener> weak = _listener;
    platform::apple::onMainQueue(^{
        std::shared_ptr<LocalPlayerListener> listener = weak.lock();
        if (!listener) return;
        listener->playerDidRequestMatchWithRecipients(
            platform::apple::wrapPlayer(player),
            platform::apple::wrapPlayers(recipientPlayers).value_or(std::vector<platform::PlayerPtr>{}));
    });
}

@end
