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

namespace platform::apple {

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

class AppleMatchmaker final : public Matchmaker {
public:
    void findMatchForRequest(const MatchRequest& request, MatchHandler completionHandler) override {
        auto done = completion(std::move(completionHandler));
        GKMatchRequest* made = [[GKMatchRequest alloc] init];
        NSArray<GKPlayer*>* recipients = request.recipients.empty() ? nil : toGKPlayers(request.recipients);
        NSString* message = toNSString(request.inviteMessage);
        const NSUInteger minPlayers = static_cast<NSUInteger>(request.minPlayers);
        const NSUInteger maxPlayers = static_cast<NSUInteger>(request.maxPlayers);
        const NSUInteger playerGroup = static_cast<NSUInteger>(request.playerGroup);
        const uint32_t playerAttributes = request.playerAttributes;
        // Values GameKit refuses raise here rather than fail the find.
        auto raised = guarded("[GKMatchRequest set...]", ^{
            GKMatchRequest* request = made;
            request.minPlayers = minPlayers;
            request.maxPlayers = maxPlayers;
            request.playerGroup = playerGroup;
            request.playerAttributes = playerAttributes;
            if (recipients) request.recipients = recipients;
            if (message) request.inviteMessage = message;
        });
        if (raised) return answerLater(done, MatchPtr(), raisedGameKitError(*raised));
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
};

}  // namespace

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
