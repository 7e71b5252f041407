// GameKit on a Mac: the local player's friends-list authorization and friend loads (macOS 11.3),
// recent players and challengeable friends. Each answer reaches the module once, on the main queue.

#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Objects.h"

namespace platform::apple {

namespace {

using PlayersCompletion = std::shared_ptr<Completion<PlayersHandler>>;

// GameKit's block for a list of players: the players wrapped, or the error.
void (^_Nonnull playersBlock(const PlayersCompletion& done))(NSArray<GKPlayer*>* _Nullable, NSError* _Nullable) {
    return ^(NSArray<GKPlayer*>* players, NSError* error) {
        onMainQueue(^{
            if (ErrorPtr failure = toError(error)) {
                done->run(std::nullopt, failure);
            } else {
                done->run(wrapPlayers(players), nullptr);
            }
        });
    };
}

ErrorPtr friendListUnavailable() {
    return gameKitError(kGKErrorAPINotAvailable, "The friends list needs macOS 11.3 or later.");
}

void answerPlayersLater(const PlayersCompletion& done, ErrorPtr error) {
    answerLater(done, std::optional<std::vector<PlayerPtr>>(), std::move(error));
}

}  // namespace

void loadFriendsAuthorizationStatus(GKLocalPlayer* player, FriendsAuthorizationStatusHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    if (@available(macOS 11.3, *)) {
        const auto raised = guarded("[GKLocalPlayer loadFriendsAuthorizationStatus:]", ^{
            [player loadFriendsAuthorizationStatus:^(GKFriendsAuthorizationStatus status, NSError* error) {
                onMainQueue(^{
                    ErrorPtr failure = toError(error);
                    done->run(failure ? kGKFriendsAuthorizationStatusNotDetermined : static_cast<int64_t>(status),
                              failure);
                });
            }];
        });
        if (raised) answerLater(done, kGKFriendsAuthorizationStatusNotDetermined, raisedGameKitError(*raised));
        return;
    }
    answerLater(done, kGKFriendsAuthorizationStatusNotDetermined, friendListUnavailable());
}

void loadFriends(GKLocalPlayer* player, PlayersHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    if (@available(macOS 11.3, *)) {
        // With the status not determined GameKit asks the player first; the block runs after the answer.
        const auto raised = guarded("[GKLocalPlayer loadFriends:]", ^{
            [player loadFriends:playersBlock(done)];
        });
        if (raised) answerPlayersLater(done, raisedGameKitError(*raised));
        return;
    }
    answerPlayersLater(done, friendListUnavailable());
}

void loadFriendsWithIdentifiers(GKLocalPlayer* player, const std::vector<std::string>& identifiers,
                                PlayersHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    if (@available(macOS 11.3, *)) {
        NSArray<NSString*>* gameKitIdentifiers = toNSStrings(identifiers);
        const auto raised = guarded("[GKLocalPlayer loadFriendsWithIdentifiers:completionHandler:]", ^{
            [player loadFriendsWithIdentifiers:gameKitIdentifiers completionHandler:playersBlock(done)];
        });
        if (raised) answerPlayersLater(done, raisedGameKitError(*raised));
        return;
    }
    answerPlayersLater(done, friendListUnavailable());
}

void loadRecentPlayers(GKLocalPlayer* player, PlayersHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKLocalPlayer loadRecentPlayersWithCompletionHandler:]", ^{
        [player loadRecentPlayersWithCompletionHandler:playersBlock(done)];
    });
    if (raised) answerPlayersLater(done, raisedGameKitError(*raised));
}

void loadChallengableFriends(GKLocalPlayer* player, PlayersHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    const auto raised = guarded("[GKLocalPlayer loadChallengableFriendsWithCompletionHandler:]", ^{
        [player loadChallengableFriendsWithCompletionHandler:playersBlock(done)];
    });
    if (raised) answerPlayersLater(done, raisedGameKitError(*raised));
}

}  // namespace platform::apple
