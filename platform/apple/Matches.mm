// Real-time matches on a Mac: GKMatchmaker behind the interface's matchmaker, GKMatch behind its
// match (one interface object per GKMatch while both live) and GKInvite behind its invitation.
//
// GKMatch holds its delegate weakly and a new match starts connecting at once, so the match's delegate
// object is made and set inside GameKit's completion, before anything else can arrive; the interface
// object owns it from then on and clears it after a disconnect, as Apple asks (otherwise GameKit may go
// on calling it until every player has left). Every delegate call hops to the main queue, behind the
// completion's own hop, so the module has set its delegate by the time the first one arrives.

#import <Foundation/Foundation.h>
#import <GameKit/GameKit.h>

#include <utility>

#include "platform/apple/ApplePlatform.h"
#include "platform/apple/Conversions.h"
#include "platform/apple/Guard.h"
#include "platform/apple/MainThread.h"
#include "platform/apple/Matches.h"
#include "platform/apple/Objects.h"
#include "platform/apple/SavedGames.h"

// Forwards GameKit's match delegate calls, on the main thread, to the interface's delegate of the
// match it belongs to.
@interface QZMatchDelegate : NSObject <GKMatchDelegate>
@property(nonatomic) std::weak_ptr<platform::Match> match;
@property(nonatomic) std::weak_ptr<platform::MatchDelegate> forwardTo;
@end

// Forwards the matchmaker view's delegate calls, on the main thread, to the interface's delegate.
@interface QZMatchmakerViewDelegate : NSObject <GKMatchmakerViewControllerDelegate>
@property(nonatomic) std::weak_ptr<platform::MatchmakerViewController> viewController;
@property(nonatomic) std::weak_ptr<platform::MatchmakerViewControllerDelegate> forwardTo;
@end

namespace platform::apple {

MatchPtr wrapMatchForView(GKMatch* _Nullable match, QZMatchDelegate* _Nullable delegateObject);

namespace {

Identities<Match>& matches() {
    static auto* const identities = new Identities<Match>();
    return *identities;
}

class AppleMatch final : public Match, public Backed {
public:
    AppleMatch(GKMatch* _Nonnull match, QZMatchDelegate* _Nullable delegateObject)
        : m_match(match), m_delegateObject(delegateObject) {}
    ~AppleMatch() override { matches().forget((__bridge const void*)m_match); }
    id _Nullable object() const override { return m_match; }

    // Ties the delegate object GameKit already calls to this interface object.
    void adopt() {
        if (!m_delegateObject) {
            m_delegateObject = [[QZMatchDelegate alloc] init];
            GKMatch* match = m_match;
            QZMatchDelegate* delegateObject = m_delegateObject;
            guarded("[GKMatch setDelegate:]", ^{
                match.delegate = delegateObject;
            });
        }
        m_delegateObject.match = weak_from_this();
    }

    std::vector<PlayerPtr> players() const override {
        GKMatch* match = m_match;
        return wrapPlayers(guarded<NSArray*>("[GKMatch players]", nil, ^NSArray* {
                   return match.players;
               }))
            .value_or(std::vector<PlayerPtr>{});
    }
    uint64_t expectedPlayerCount() const override { return m_match.expectedPlayerCount; }
    void setDelegate(std::weak_ptr<MatchDelegate> delegate) override {
        if (m_delegateObject) m_delegateObject.forwardTo = std::move(delegate);
    }

    bool sendDataToPlayers(const DataPtr& data, const std::vector<PlayerPtr>& players, int64_t mode,
                           ErrorPtr* error) override {
        GKMatch* match = m_match;
        NSData* bytes = toNSData(data);
        NSArray<GKPlayer*>* to = toGKPlayers(players);
        __block NSError* failure = nil;
        const GKMatchSendDataMode dataMode = mode == kGKMatchSendDataReliable ? GKMatchSendDataReliable : GKMatchSendDataUnreliable;
        __block BOOL queued = NO;
        const auto raised = guarded("[GKMatch sendData:toPlayers:dataMode:error:]", ^{
            NSError* sendError = nil;
            queued = [match sendData:bytes toPlayers:to dataMode:dataMode error:&sendError];
            failure = sendError;
        });
        return answer(queued, failure, raised, error);
    }

    bool sendDataToAllPlayers(const DataPtr& data, int64_t mode, ErrorPtr* error) override {
        GKMatch* match = m_match;
        NSData* bytes = toNSData(data);
        __block NSError* failure = nil;
        const GKMatchSendDataMode dataMode = mode == kGKMatchSendDataReliable ? GKMatchSendDataReliable : GKMatchSendDataUnreliable;
        __block BOOL queued = NO;
        const auto raised = guarded("[GKMatch sendDataToAllPlayers:withDataMode:error:]", ^{
            NSError* sendError = nil;
            queued = [match sendDataToAllPlayers:bytes withDataMode:dataMode error:&sendError];
            failure = sendError;
        });
        return answer(queued, failure, raised, error);
    }

    void disconnect() override {
        GKMatch* match = m_match;
        guarded("[GKMatch disconnect]", ^{
            [match disconnect];
        });
        guarded("[GKMatch setDelegate:]", ^{
            match.delegate = nil;
        });
        m_delegateObject = nil;
    }

    void chooseBestHostingPlayer(HostingPlayerHandler completionHandler) override;
    void rematch(MatchHandler completionHandler) override;

private:
    static bool answer(BOOL queued, NSError* _Nullable failure, const std::optional<std::string>& raised,
                       ErrorPtr* error) {
        if (queued && !raised) return true;
        ErrorPtr why = raised ? raisedGameKitError(*raised) : toError(failure);
        // NO without an error still failed.
        if (!why) why = gameKitError(kGKErrorUnknown, "The data could not be queued.");
        if (error) *error = std::move(why);
        return false;
    }

    GKMatch* _Nonnull m_match;
    QZMatchDelegate* _Nullable m_delegateObject;
};

MatchPtr wrapMatch(GKMatch* _Nullable match, QZMatchDelegate* _Nullable delegateObject) {
    if (![match isKindOfClass:[GKMatch class]]) return nullptr;
    std::shared_ptr<AppleMatch> made;
    MatchPtr wrapped = matches().wrap(match, [&] {
        made = std::make_shared<AppleMatch>(match, delegateObject);
        return made;
    });
    if (made) made->adopt();
    return wrapped;
}

class AppleInvite final : public Invite, public Backed {
public:
    explicit AppleInvite(GKInvite* _Nonnull invite) : m_invite(invite) {}
    id _Nullable object() const override { return m_invite; }
    PlayerPtr sender() const override { return wrapPlayer(m_invite.sender); }
    bool isHosted() const override { return m_invite.hosted; }
    uint64_t playerGroup() const override { return m_invite.playerGroup; }
    uint32_t playerAttributes() const override { return m_invite.playerAttributes; }

private:
    GKInvite* _Nonnull m_invite;
};

// A match as GameKit answers it: its delegate set at once, there; wrapped on the main thread.
void (^_Nonnull matchAnswer(std::shared_ptr<Completion<MatchHandler>> done))(GKMatch* _Nullable, NSError* _Nullable) {
    return ^(GKMatch* match, NSError* error) {
        QZMatchDelegate* delegateObject = nil;
        if ([match isKindOfClass:[GKMatch class]]) {
            delegateObject = [[QZMatchDelegate alloc] init];
            guarded("[GKMatch setDelegate:]", ^{
                match.delegate = delegateObject;
            });
        }
        onMainQueue(^{
            if (ErrorPtr failure = toError(error)) return done->run(MatchPtr(), failure);
            done->run(wrapMatch(match, delegateObject), nullptr);
        });
    };
}

void AppleMatch::chooseBestHostingPlayer(HostingPlayerHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    GKMatch* match = m_match;
    const auto raised = guarded("[GKMatch chooseBestHostingPlayerWithCompletionHandler:]", ^{
        [match chooseBestHostingPlayerWithCompletionHandler:^(GKPlayer* player) {
            onMainQueue(^{
                done->run(wrapPlayer(player));
            });
        }];
    });
    // It has no error to give: a raise answers as "cannot be told".
    if (raised) answerLater(done, PlayerPtr());
}

void AppleMatch::rematch(MatchHandler completionHandler) {
    auto done = completion(std::move(completionHandler));
    GKMatch* match = m_match;
    auto answer = matchAnswer(done);
    const auto raised = guarded("[GKMatch rematchWithCompletionHandler:]", ^{
        [match rematchWithCompletionHandler:answer];
    });
    if (raised) answerLater(done, MatchPtr(), raisedGameKitError(*raised));
}

// The request as GameKit takes it; null with the line logged when a setter raised. The properties of
// later systems are set only there.
GKMatchRequest* _Nullable makeRequest(const MatchRequest& given, std::optional<std::string>* raised) {
    GKMatchRequest* made = [[GKMatchRequest alloc] init];
    NSArray<GKPlayer*>* recipients = given.recipients.empty() ? nil : toGKPlayers(given.recipients);
    NSString* message = toNSString(given.inviteMessage);
    const NSUInteger minPlayers = static_cast<NSUInteger>(given.minPlayers);
    const NSUInteger maxPlayers = static_cast<NSUInteger>(given.maxPlayers);
    const NSUInteger playerGroup = static_cast<NSUInteger>(given.playerGroup);
    const NSUInteger defaultNumber = static_cast<NSUInteger>(given.defaultNumberOfPlayers);
    const uint32_t playerAttributes = given.playerAttributes;
    const BOOL restrictToAutomatch = given.restrictToAutomatch ? YES : NO;
    void (^responses)(GKPlayer*, GKInviteRecipientResponse) = nil;
    if (given.recipientResponseHandler) {
        // Called once per recipient, on a thread GameKit does not name: each answer hops to the main queue.
        auto handler = ownedOnMainThread(new RecipientResponseHandler(given.recipientResponseHandler));
        responses = ^(GKPlayer* player, GKInviteRecipientResponse response) {
            onMainQueue(^{
                (*handler)(wrapPlayer(player), static_cast<int64_t>(response));
            });
        };
    }
    // Values GameKit refuses raise here rather than fail the request.
    *raised = guarded("[GKMatchRequest set...]", ^{
        GKMatchRequest* request = made;
        request.minPlayers = minPlayers;
        request.maxPlayers = maxPlayers;
        request.playerGroup = playerGroup;
        request.playerAttributes = playerAttributes;
        if (recipients) request.recipients = recipients;
        if (message) request.inviteMessage = message;
        if (defaultNumber != 0) request.defaultNumberOfPlayers = defaultNumber;
        if (responses) request.recipientResponseHandler = responses;
    });
    if (*raised) return nil;
    if (restrictToAutomatch) {
        if (@available(macOS 10.15, *)) {
            *raised = guarded("[GKMatchRequest setRestrictToAutomatch:]", ^{
                GKMatchRequest* request = made;
                QZ_DEPRECATED_USE_BEGIN
                request.restrictToAutomatch = YES;
                QZ_DEPRECATED_USE_END
            });
            if (*raised) return nil;
        }
    }
    if (given.queueName || given.properties || !given.recipientProperties.empty()) {
        if (@available(macOS 14.2, *)) {
            NSString* queue = toNSString(given.queueName);
            NSDictionary<NSString*, id>* properties = given.properties ? toNSDictionary(*given.properties) : nil;
            NSMutableDictionary<GKPlayer*, GKMatchProperties*>* byRecipient = nil;
            std::vector<std::pair<GKPlayer*, NSDictionary<NSString*, id>*>> pairs;
            for (const auto& [player, values] : given.recipientProperties) {
                GKPlayer* gameKitPlayer = objectOf<GKPlayer>(player);
                if (gameKitPlayer) pairs.emplace_back(gameKitPlayer, toNSDictionary(values));
            }
            if (!pairs.empty()) byRecipient = [NSMutableDictionary dictionaryWithCapacity:pairs.size()];
            *raised = guarded("[GKMatchRequest setQueueName:...]", ^{
                GKMatchRequest* request = made;
                for (const auto& [player, values] : pairs)
                    [byRecipient setObject:values forKey:(GKPlayer<NSCopying>*)player];
                if (queue) request.queueName = queue;
                if (properties) request.properties = properties;
                if (byRecipient) request.recipientProperties = byRecipient;
            });
            if (*raised) return nil;
        }
    }
    return made;
}

class AppleMatchmakerViewController final : public MatchmakerViewController, public Backed {
public:
    explicit AppleMatchmakerViewController(GKMatchmakerViewController* _Nonnull viewController)
        : m_viewController(viewController) {}
    id _Nullable object() const override { return m_viewController; }

    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override {
        presentAsModalWindow(m_viewController, viewController);
    }
    // The view holds its delegate weakly: this object keeps the forwarder for as long as it lives.
    void setMatchmakerDelegate(std::weak_ptr<MatchmakerViewControllerDelegate> delegate) override {
        GKMatchmakerViewController* viewController = m_viewController;
        QZMatchmakerViewDelegate* forwarder = [[QZMatchmakerViewDelegate alloc] init];
        forwarder.viewController = std::static_pointer_cast<MatchmakerViewController>(shared_from_this());
        forwarder.forwardTo = std::move(delegate);
        m_forwarder = forwarder;
        onMainThreadNow(^{
            guarded("[GKMatchmakerViewController setMatchmakerDelegate:]", ^{
                viewController.matchmakerDelegate = forwarder;
            });
        });
    }
    bool setMatchmakingMode(int64_t mode, ErrorPtr* error) override {
        if (@available(macOS 11.0, *)) {
            GKMatchmakerViewController* viewController = m_viewController;
            const GKMatchmakingMode wanted = static_cast<GKMatchmakingMode>(mode);
            // GameKit raises when the player's restrictions forbid the mode.
            const std::optional<std::string> raised = onMainThreadNow(^std::optional<std::string> {
                return guarded("[GKMatchmakerViewController setMatchmakingMode:]", ^{
                    viewController.matchmakingMode = wanted;
                });
            });
            if (!raised) return true;
            if (error) *error = raisedGameKitError(*raised);
            return false;
        }
        if (error) *error = gameKitError(kGKErrorNotSupported, "The matchmaking mode came with macOS 11.");
        return false;
    }
    int64_t matchmakingMode() const override {
        if (@available(macOS 11.0, *)) return static_cast<int64_t>(m_viewController.matchmakingMode);
        return kGKMatchmakingModeDefault;
    }

private:
    GKMatchmakerViewController* _Nonnull m_viewController;
    QZMatchmakerViewDelegate* _Nullable m_forwarder = nil;
};

class AppleMatchmaker final : public Matchmaker {
public:
    void findMatchForRequest(const MatchRequest& request, MatchHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        std::optional<std::string> raised;
        GKMatchRequest* made = makeRequest(request, &raised);
        if (!made) return answerLater(done, MatchPtr(), raisedGameKitError(raised.value_or("")));
        auto answer = matchAnswer(done);
        raised = guarded("[GKMatchmaker findMatchForRequest:withCompletionHandler:]", ^{
            [[GKMatchmaker sharedMatchmaker] findMatchForRequest:made withCompletionHandler:answer];
        });
        if (raised) answerLater(done, MatchPtr(), raisedGameKitError(*raised));
    }

    void matchForInvite(const InvitePtr& invite, MatchHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKInvite* gameKitInvite = objectOf<GKInvite>(invite);
        if (!gameKitInvite) {
            return answerLater(done, MatchPtr(), gameKitError(kGKErrorCancelled, "Invite cancelled"));
        }
        auto answer = matchAnswer(done);
        const auto raised = guarded("[GKMatchmaker matchForInvite:completionHandler:]", ^{
            [[GKMatchmaker sharedMatchmaker] matchForInvite:gameKitInvite completionHandler:answer];
        });
        if (raised) answerLater(done, MatchPtr(), raisedGameKitError(*raised));
    }

    void cancel() override {
        guarded("[GKMatchmaker cancel]", ^{
            [[GKMatchmaker sharedMatchmaker] cancel];
        });
    }

    void finishMatchmakingForMatch(const MatchPtr& match) override {
        GKMatch* gameKitMatch = objectOf<GKMatch>(match);
        if (!gameKitMatch) return;
        guarded("[GKMatchmaker finishMatchmakingForMatch:]", ^{
            [[GKMatchmaker sharedMatchmaker] finishMatchmakingForMatch:gameKitMatch];
        });
    }

    void addPlayersToMatch(const MatchPtr& match, const MatchRequest& request,
                           AddPlayersHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKMatch* gameKitMatch = objectOf<GKMatch>(match);
        if (!gameKitMatch) {
            return answerLater(done, gameKitError(kGKErrorMatchNotConnected, "The match is not GameKit's."));
        }
        std::optional<std::string> raised;
        GKMatchRequest* made = makeRequest(request, &raised);
        if (!made) return answerLater(done, raisedGameKitError(raised.value_or("")));
        raised = guarded("[GKMatchmaker addPlayersToMatch:matchRequest:completionHandler:]", ^{
            [[GKMatchmaker sharedMatchmaker] addPlayersToMatch:gameKitMatch
                                                  matchRequest:made
                                             completionHandler:^(NSError* error) {
                                                 onMainQueue(^{
                                                     done->run(toError(error));
                                                 });
                                             }];
        });
        if (raised) answerLater(done, raisedGameKitError(*raised));
    }

    void queryPlayerGroupActivity(uint64_t playerGroup, ActivityHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        const NSUInteger group = static_cast<NSUInteger>(playerGroup);
        const auto raised = guarded("[GKMatchmaker queryPlayerGroupActivity:withCompletionHandler:]", ^{
            [[GKMatchmaker sharedMatchmaker] queryPlayerGroupActivity:group
                                                withCompletionHandler:^(NSInteger activity, NSError* error) {
                                                    onMainQueue(^{
                                                        done->run(static_cast<int64_t>(activity), toError(error));
                                                    });
                                                }];
        });
        if (raised) answerLater(done, int64_t{0}, raisedGameKitError(*raised));
    }

    void queryActivity(ActivityHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        const auto raised = guarded("[GKMatchmaker queryActivityWithCompletionHandler:]", ^{
            [[GKMatchmaker sharedMatchmaker] queryActivityWithCompletionHandler:^(NSInteger activity, NSError* error) {
                onMainQueue(^{
                    done->run(static_cast<int64_t>(activity), toError(error));
                });
            }];
        });
        if (raised) answerLater(done, int64_t{0}, raisedGameKitError(*raised));
    }

    uint64_t maxPlayersAllowedForMatchOfType(int64_t matchType) override {
        return static_cast<uint64_t>([GKMatchRequest maxPlayersAllowedForMatchOfType:static_cast<GKMatchType>(matchType)]);
    }

    MatchmakerViewControllerPtr newMatchmakerViewController(const MatchRequest& request) override {
        std::optional<std::string> raised;
        GKMatchRequest* made = makeRequest(request, &raised);
        if (!made) return nullptr;
        // An AppKit view controller: made on the main thread; GameKit may give none.
        GKMatchmakerViewController* viewController = onMainThreadNow(^GKMatchmakerViewController* {
            return [[GKMatchmakerViewController alloc] initWithMatchRequest:made];
        });
        if (![viewController isKindOfClass:[GKMatchmakerViewController class]]) return nullptr;
        return std::make_shared<AppleMatchmakerViewController>(viewController);
    }
};

}  // namespace

MatchPtr wrapMatchForView(GKMatch* _Nullable match, QZMatchDelegate* _Nullable delegateObject) {
    return wrapMatch(match, delegateObject);
}

InvitePtr wrapInvite(GKInvite* _Nullable invite) {
    if (![invite isKindOfClass:[GKInvite class]]) return nullptr;
    return std::make_shared<AppleInvite>(invite);
}

std::shared_ptr<Matchmaker> ApplePlatform::sharedMatchmaker() {
    static const std::shared_ptr<Matchmaker> matchmaker = std::make_shared<AppleMatchmaker>();
    return matchmaker;
}

}  // namespace platform::apple

@implementation QZMatchDelegate

- (void)match:(GKMatch*)match didReceiveData:(NSData*)data fromRemotePlayer:(GKPlayer*)player {
    // GameKit may reuse its buffer: the bytes are kept as this NSData, which the block holds.
    NSData* kept = [data isKindOfClass:[NSData class]] ? data : [[NSData alloc] init];
    platform::apple::onMainQueue(^{
        std::shared_ptr<platform::Match> owner = self.match.lock();
        std::shared_ptr<platform::MatchDelegate> delegate = self.forwardTo.lock();
        if (!owner || !delegate) return;
        delegate->matchDidReceiveData(owner, platform::apple::lendData(kept),
                                      platform::apple::wrapPlayer(player));
    });
    (void)match;
}

- (void)match:(GKMatch*)match player:(GKPlayer*)player didChangeConnectionState:(GKPlayerConnectionState)state {
    platform::apple::onMainQueue(^{
        std::shared_ptr<platform::Match> owner = self.match.lock();
        std::shared_ptr<platform::MatchDelegate> delegate = self.forwardTo.lock();
        if (!owner || !delegate) return;
        delegate->matchPlayerDidChangeConnectionState(owner, platform::apple::wrapPlayer(player),
                                                      static_cast<int64_t>(state));
    });
    (void)match;
}

- (void)match:(GKMatch*)match didFailWithError:(NSError*)error {
    platform::apple::onMainQueue(^{
        std::shared_ptr<platform::Match> owner = self.match.lock();
        std::shared_ptr<platform::MatchDelegate> delegate = self.forwardTo.lock();
        if (!owner || !delegate) return;
        delegate->matchDidFailWithError(owner, platform::apple::toError(error));
    });
    (void)match;
}

@end

@implementation QZMatchmakerViewDelegate

- (void)forward:(void (^_Nonnull)(const std::shared_ptr<platform::MatchmakerViewController>& viewController,
                                  const std::shared_ptr<platform::MatchmakerViewControllerDelegate>& delegate))call {
    platform::apple::onMainQueue(^{
        std::shared_ptr<platform::MatchmakerViewController> viewController = self.viewController.lock();
        std::shared_ptr<platform::MatchmakerViewControllerDelegate> delegate = self.forwardTo.lock();
        if (!viewController || !delegate) return;
        call(viewController, delegate);
    });
}

- (void)matchmakerViewControllerWasCancelled:(GKMatchmakerViewController*)viewController {
    [self forward:^(const std::shared_ptr<platform::MatchmakerViewController>& owner,
                    const std::shared_ptr<platform::MatchmakerViewControllerDelegate>& delegate) {
        delegate->matchmakerViewControllerWasCancelled(owner);
    }];
    (void)viewController;
}

- (void)matchmakerViewController:(GKMatchmakerViewController*)viewController didFailWithError:(NSError*)error {
    [self forward:^(const std::shared_ptr<platform::MatchmakerViewController>& owner,
                    const std::shared_ptr<platform::MatchmakerViewControllerDelegate>& delegate) {
        delegate->matchmakerViewControllerDidFailWithError(owner, platform::apple::toError(error));
    }];
    (void)viewController;
}

// The match's own delegate is set here, before anything of it can reach the game, as for a find.
- (void)matchmakerViewController:(GKMatchmakerViewController*)viewController didFindMatch:(GKMatch*)match {
    QZMatchDelegate* delegateObject = nil;
    if ([match isKindOfClass:[GKMatch class]]) {
        delegateObject = [[QZMatchDelegate alloc] init];
        platform::apple::guarded("[GKMatch setDelegate:]", ^{
            match.delegate = delegateObject;
        });
    }
    [self forward:^(const std::shared_ptr<platform::MatchmakerViewController>& owner,
                    const std::shared_ptr<platform::MatchmakerViewControllerDelegate>& delegate) {
        delegate->matchmakerViewControllerDidFindMatch(owner, platform::apple::wrapMatchForView(match, delegateObject));
    }];
    (void)viewController;
}

@end
