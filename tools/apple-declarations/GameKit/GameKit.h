// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. GameKit as the backend uses it: errors, players and the local player, leaderboards of both
// interface generations with their entries and scores, achievements and their descriptions, the Game
// Center view controller, the dialog controller and the access point.
#pragma once

#include <AppKit/AppKit.h>
#include <Foundation/Foundation.h>

// ---- Errors and notifications ----------------------------------------------------------------

QZ_WEAK_IMPORT NSString* _Nonnull GKErrorDomain;

// The macro writes a typedef and then the enum head, so the braces follow it directly and the
// closing semicolon ends the enum. The values are explicit because they are not consecutive: 3 is
// followed by 6, and 6 by 17. An error may carry a number that has no enumerator here, so a switch
// over the code needs a default branch.
QZ_ENUM(NSInteger, GKErrorCode){
    // Numbering starts at 1, so a zero matches none of these codes.
    GKErrorUnknown = 1,
    GKErrorCancelled = 2,
    GKErrorCommunicationsFailure = 3,
    GKErrorNotAuthenticated = 6,
    GKErrorInvalidParameter = 17,
};

// The object of the notification is the player that changed.
QZ_WEAK_IMPORT NSNotificationName _Nonnull GKPlayerDidChangeNotificationName;

// ---- Players -----------------------------------------------------------------------------------

QZ_ENUM(NSInteger, GKPhotoSize){
    // Only the first value is written out; the next one follows as 1. An integer cast to this type
    // has to be 0 or 1 to name a size declared here.
    GKPhotoSizeSmall = 0,
    GKPhotoSizeNormal,
};

// This interface stands before the assume-nonnull region further down, so each pointer has to
// state its own nullability, including those inside the completion blocks.
@interface GKPlayer : NSObject
@property(readonly, nonnull, retain) NSString* gamePlayerID QZ_MACOS(10.14.6);
// Introduced in 10.14.6, while playerID reaches back to 10.8. With a lower deployment target, a
// read of this property belongs inside an @available check, with the older identifier as the
// fallback.
@property(readonly, nonnull, retain) NSString* teamPlayerID QZ_MACOS(10.14.6);
// The deprecation warning depends on the deployment target: a target below 10.15 can use this
// without a warning, while 10.15 or later gets the message that points to teamPlayerID.
@property(readonly, nonnull, retain) NSString* playerID
    QZ_MACOS_DEPRECATED(10.8, 10.15, "use the teamPlayerID property to identify a player");
// Names are for display. Two players may show the same one, so identity has to rest on one of the
// identifiers above.
@property(readonly, nonnull, copy) NSString* alias QZ_MACOS(10.8);
// Marked nonnull like the identifiers, so callers can convert it to text without a nil branch.
@property(readonly, nonnull) NSString* displayName QZ_MACOS(10.8);

- (void)loadPhotoForSize:(GKPhotoSize)size
    withCompletionHandler:(void (^_Nullable)(NSImage* _Nullable photo, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.8);

+ (void)loadPlayersForIdentifiers:(nonnull NSArray<NSString*>*)identifiers
            withCompletionHandler:(void (^_Nullable)(NSArray<GKPlayer*>* _Nullable players,
                                                     NSError* _Nullable error))completionHandler
    QZ_MACOS_DEPRECATED(10.8, 11.3, "use GKLocalPlayer.loadFriendsWithIdentifiers to load a friend's GKPlayer object.");
@end

@interface GKLocalPlayer : GKPlayer
@property(class, readonly, nonnull) GKLocalPlayer* local QZ_MACOS(10.15);
// Gives the same player as local, but exists since 10.8 where local needs 10.15, so code that also
// runs on older systems goes through this one.
@property(class, readonly, nonnull) GKLocalPlayer* localPlayer QZ_MACOS(10.8);

// The getter is renamed, so a read sends isAuthenticated. Dot syntax works with either name, while
// a bracketed message must use the getter's name.
@property(readonly, getter=isAuthenticated) BOOL authenticated QZ_MACOS(10.8);
// Available since 10.8, whereas the two restriction flags below arrived in 10.15 and 11.0. Each
// flag therefore needs its own availability check; one check made for this property does not cover
// the others.
@property(readonly, getter=isUnderage) BOOL underage QZ_MACOS(10.8);
// Read through isMultiplayerGamingRestricted, and only on 10.15 or later. On an older system the
// selector may not exist, so the caller has to choose an answer itself instead of sending the
// message.
@property(readonly, getter=isMultiplayerGamingRestricted, nonatomic) BOOL multiplayerGamingRestricted
    QZ_MACOS(10.15);
// Always true when the player is underage.
@property(readonly, getter=isPersonalizedCommunicationRestricted, nonatomic) BOOL personalizedCommunicationRestricted
    QZ_MACOS(11.0);

- (void)fetchItemsForIdentityVerificationSignature:
    (void (^_Nullable)(NSURL* _Nullable publicKeyURL, NSData* _Nullable signature, NSData* _Nullable salt,
                       uint64_t timestamp, NSError* _Nullable error))completionHandler QZ_MACOS(10.15.5);
- (void)generateIdentityVerificationSignatureWithCompletionHandler:
    (void (^_Nullable)(NSURL* _Nullable publicKeyUrl, NSData* _Nullable signature, NSData* _Nullable salt,
                       uint64_t timestamp, NSError* _Nullable error))completionHandler
    QZ_MACOS_DEPRECATED(10.10, 10.15.5,
                        "API deprecated. Use fetchItemsForIdentityVerificationSignature: and the teamPlayerID value to "
                        "verify a user identity.");
@end

@interface GKLocalPlayer (UI)
@property(atomic, nullable, copy) void (^authenticateHandler)
    (NSViewController* _Nullable viewController, NSError* _Nullable error) QZ_MACOS(10.9);
@end

// ---- Leaderboards --------------------------------------------------------------------------------

QZ_ENUM(NSInteger, GKLeaderboardTimeScope){
    // Counting starts at 0, so the week is 1 and all time is 2. The framework interprets these
    // numbers, so a value inserted in the middle would silently change what the later names ask
    // for.
    GKLeaderboardTimeScopeToday = 0,
    GKLeaderboardTimeScopeWeek,
    GKLeaderboardTimeScopeAllTime,
};

// Independent of the time scope: a load takes both, this one choosing whose scores count and the
// other choosing the period they come from.
QZ_ENUM(NSInteger, GKLeaderboardPlayerScope){
    // Zero is the global scope and friends only is 1, so a zeroed variable asks for everybody.
    GKLeaderboardPlayerScopeGlobal = 0,
    GKLeaderboardPlayerScopeFriendsOnly,
};

QZ_ENUM(NSInteger, GKLeaderboardType){
    // Neither value is written out, so classic is 0 and recurring is 1. The availability after the
    // closing brace covers the whole enum, which therefore needs 11.0 just like the type property
    // that returns it.
    GKLeaderboardTypeClassic,
    GKLeaderboardTypeRecurring,
} QZ_MACOS(11.0);

// A start and a count, not a start and an end. Location 1 with length 10 covers 1 to 10, and the
// following page is location 11 with length 10. Both fields are unsigned, so a subtraction that
// goes below zero wraps to a huge number instead of turning negative.
typedef struct _NSRange {
    // For leaderboard ranks the first valid location is 1, unlike ranges over arrays, which start
    // at 0.
    NSUInteger location;
    // The last index covered is location + length - 1, so a range from rank 5 to rank 8 has length
    // 4.
    NSUInteger length;
} NSRange;

// Needed ahead of the interface because the completion blocks of GKLeaderboard name this type. A
// forward declaration is enough there, since the blocks only handle pointers.
@class GKLeaderboardEntry;
// Serves the older score loading in the same way; the full interface follows after GKLeaderboard.
@class GKScore;

// From here to the matching end, a plain object or block pointer counts as nonnull and only the
// exceptions carry a nullable mark. A declaration moved out of this region, such as the image
// category at the end, must spell out its nullability again.
QZ_ASSUME_NONNULL_BEGIN

@interface GKLeaderboard : NSObject
@property(readonly, copy, nullable) NSString* title QZ_MACOS(10.8);
// May be nil, since a leaderboard need not belong to a group, so test it before building text from
// it.
@property(nonatomic, readonly, nullable, strong) NSString* groupIdentifier QZ_MACOS(10.9);
// Stays the same across the occurrences of a recurring leaderboard, so it identifies the
// leaderboard but not one particular run of it. The start date tells the runs apart.
@property(strong, readonly, nonatomic) NSString* baseLeaderboardID QZ_MACOS(11.0);
// Check this before relying on the dates and the duration below, which describe an occurrence of a
// recurring leaderboard.
@property(readonly, nonatomic) GKLeaderboardType type QZ_MACOS(11.0);
// Nil is a normal answer here, as a classic leaderboard has no occurrences that start.
@property(strong, readonly, nonatomic, nullable) NSDate* startDate QZ_MACOS(11.0);
// Nullable for the same reason as the start date, so each of the two needs its own nil test before
// conversion to a number.
@property(strong, readonly, nonatomic, nullable) NSDate* nextStartDate QZ_MACOS(11.0);
// A plain double in seconds. Unlike the dates it cannot be nil, so the number alone cannot say
// that no duration applies; the type has to be consulted for that.
@property(readonly, nonatomic) NSTimeInterval duration QZ_MACOS(11.0);

// Absent IDs ask for every classic and recurring leaderboard of the game.
+ (void)loadLeaderboardsWithIDs:(NSArray<NSString*>* _Nullable)leaderboardIDs
              completionHandler:(void (^)(NSArray<GKLeaderboard*>* _Nullable leaderboards,
                                          NSError* _Nullable error))completionHandler QZ_MACOS(11.0);

// The occurrence before this one that the local player submitted a score to, else the most recent one.
- (void)loadPreviousOccurrenceWithCompletionHandler:
    (void (^)(GKLeaderboard* _Nullable leaderboard, NSError* _Nullable error))completionHandler QZ_MACOS(11.0);

+ (void)submitScore:(NSInteger)score
              context:(NSUInteger)context
               player:(GKPlayer*)player
       leaderboardIDs:(NSArray<NSString*>*)leaderboardIDs
    completionHandler:(void (^)(NSError* _Nullable error))completionHandler QZ_MACOS(11.0);

- (void)submitScore:(NSInteger)score
              context:(NSUInteger)context
               player:(GKPlayer*)player
    completionHandler:(void (^)(NSError* _Nullable error))completionHandler QZ_MACOS(11.0);

// Ranks from 1, at most 100 at a time.
- (void)loadEntriesForPlayerScope:(GKLeaderboardPlayerScope)playerScope
                        timeScope:(GKLeaderboardTimeScope)timeScope
                            range:(NSRange)range
                completionHandler:(void (^)(GKLeaderboardEntry* _Nullable localPlayerEntry,
                                            NSArray<GKLeaderboardEntry*>* _Nullable entries,
                                            NSInteger totalPlayerCount, NSError* _Nullable error))completionHandler
    QZ_MACOS(11.0);

- (void)loadEntriesForPlayers:(NSArray<GKPlayer*>*)players
                    timeScope:(GKLeaderboardTimeScope)timeScope
            completionHandler:(void (^)(GKLeaderboardEntry* _Nullable localPlayerEntry,
                                        NSArray<GKLeaderboardEntry*>* _Nullable entries,
                                        NSError* _Nullable error))completionHandler QZ_MACOS(11.0);

// ---- The older interface: the leaderboard as a query --------------------------------------------

// Global, all time, ranks 1 to 10 until set.
- (instancetype)init QZ_MACOS_DEPRECATED(
    10.8, 11.0,
    "Do not instantiate GKLeaderboard directly. Use class method loadLeaderboardsWithIDs:completionHandler: to get "
    "the leaderboards.");
// Range and player scope do not apply; players may not be nil.
- (instancetype)initWithPlayers:(NSArray<GKPlayer*>*)players
    QZ_MACOS_DEPRECATED(10.10, 11.0, "Use instance method loadEntriesForPlayers:timeScope:completionHandler: instead.");

// Part of the state of a query object: the scopes, the identifier and the range are set first, and
// loadScoresWithCompletionHandler: then runs with them. The newer interface takes the same choices
// as arguments of the load instead.
@property(assign) GKLeaderboardTimeScope timeScope
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler: instead.");
// Uses the same enum as the newer load, so one converted value can serve both generations.
@property(assign) GKLeaderboardPlayerScope playerScope
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler: instead.");
// Absent names the aggregate leaderboard.
@property(copy, nullable) NSString* identifier
    QZ_MACOS_DEPRECATED(10.10, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler: instead.");
// From index 1, a length under 100; an invalid range raises an exception.
@property(assign) NSRange range
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler: instead.");
// Known once loadScores has completed.
@property(readonly, assign) NSUInteger maxRange
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler: instead.");

+ (void)loadLeaderboardsWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKLeaderboard*>* _Nullable leaderboards, NSError* _Nullable error))completionHandler
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use class method loadLeaderboardsWithIDs:completionHandler:");
- (void)loadScoresWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKScore*>* _Nullable scores, NSError* _Nullable error))completionHandler
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use loadEntriesForPlayerScope:timeScope:range:completionHandler:.");
@end

QZ_MACOS(11.0)
@interface GKLeaderboardEntry : NSObject
@property(strong, readonly, nonatomic) GKPlayer* player;
// Counts from 1, matching the locations that the range of a load uses.
@property(readonly, nonatomic) NSInteger rank;
// NSInteger is a 64-bit long on macOS, so this holds the same range as the int64_t value of the
// older GKScore.
@property(readonly, nonatomic) NSInteger score;
// Text meant for display in the leaderboard's own format. Sorting and comparing should use score,
// because formatted text does not order numerically.
@property(strong, readonly, nonatomic) NSString* formattedScore;
// Returns the number that was given as context when the score was submitted. It is unsigned, so a
// conversion through a signed type would change values above the signed maximum.
@property(assign, readonly, nonatomic) NSUInteger context;
// Nonnull here, in contrast to the dates of the leaderboard itself.
@property(strong, readonly, nonatomic) NSDate* date;
@end

QZ_MACOS_DEPRECATED(10.8, 11.0, "Use the ``GKLeaderboard/Entry`` class instead.")
@interface GKScore : NSObject
- (instancetype)initWithLeaderboardIdentifier:(NSString*)identifier
                                       player:(GKPlayer*)player
    QZ_MACOS_DEPRECATED(10.10, 11.0, "Use ``GKLeaderboardScore`` instead.");
// Writable and copied on assignment, so changing a mutable string afterwards does not alter the
// score that is about to be reported.
@property(copy) NSString* leaderboardIdentifier QZ_MACOS_DEPRECATED(10.10, 11.0, "Use ``GKLeaderboardScore`` instead.");
// Set on a new score before it goes to reportScores:withCompletionHandler:. On a loaded score it
// is the number to compare, as opposed to formattedValue.
@property(assign) int64_t value;
// Fixed at 64 bits like value, which matches the NSUInteger context of the newer entries on macOS.
@property(assign) uint64_t context QZ_MACOS_DEPRECATED(10.8, 11.0, "Use ``GKLeaderboardScore`` instead.");
// May be nil, while formattedScore on the newer entry may not, so code that serves both
// generations needs the nil branch only here.
@property(readonly, copy, nullable) NSString* formattedValue;
// Only meaningful on a score a leaderboard load gave.
@property(readonly, assign) NSInteger rank;
// Read-only, so the submitting code cannot choose the time of a score.
@property(readonly, retain) NSDate* date;
// Nullable although the player of a GKLeaderboardEntry is not; handle nil before reading any
// identifier from it.
@property(readonly, retain, nullable) GKPlayer* player QZ_MACOS_DEPRECATED(10.10, 11.0, "Use ``GKLeaderboardScore`` instead.");

+ (void)reportScores:(NSArray<GKScore*>*)scores
    withCompletionHandler:(void (^_Nullable)(NSError* _Nullable error))completionHandler
    QZ_MACOS_DEPRECATED(10.8, 11.0, "Use ``GKLeaderboardScore`` instead.");
@end

// ---- Achievements ---------------------------------------------------------------------------------

@interface GKAchievement : NSObject
- (instancetype)initWithIdentifier:(nullable NSString*)identifier;
// Nil is accepted here and by the initializer, so an object can be created first and named later.
// The name has to be in place before the achievement is reported, as it decides which achievement
// the percentage belongs to.
@property(copy, nullable) NSString* identifier;
// 0 to 100.
@property(assign) double percentComplete;
// A setting of the single object, so it is chosen for each achievement before the array is passed
// to reportAchievements:withCompletionHandler:.
@property(assign) BOOL showsCompletionBanner QZ_MACOS(10.8);

+ (void)reportAchievements:(NSArray<GKAchievement*>*)achievements
     withCompletionHandler:(void (^_Nullable)(NSError* _Nullable error))completionHandler QZ_MACOS(10.8);

// YES only at exactly 100 percent.
@property(readonly, getter=isCompleted) BOOL completed;
@property(readonly, copy) NSDate* lastReportedDate;
@property(readonly, strong, nullable) GKPlayer* player QZ_MACOS(10.10);
// Only the achievements the local player has reported progress in.
+ (void)loadAchievementsWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKAchievement*>* _Nullable achievements, NSError* _Nullable error))completionHandler;
// Every achievement of the local player back to zero; hidden ones are hidden again.
+ (void)resetAchievementsWithCompletionHandler:(void (^_Nullable)(NSError* _Nullable error))completionHandler;
@end

QZ_ENUM(NSUInteger, GKReleaseState){
    GKReleaseStateUnknown,
    GKReleaseStateReleased,
    GKReleaseStatePrereleased,
} QZ_MACOS(15.4);

@interface GKAchievementDescription : NSObject
+ (void)loadAchievementDescriptionsWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKAchievementDescription*>* _Nullable descriptions,
                       NSError* _Nullable error))completionHandler;
@property(copy, readonly, nullable) NSString* identifier;
@property(nonatomic, retain, nullable, readonly) NSString* groupIdentifier;
@property(copy, readonly, nullable) NSString* title;
// Shown once earned (Apple's header comment above it says the opposite; the documentation is right).
@property(copy, readonly, nullable) NSString* achievedDescription;
// Shown before it is earned.
@property(copy, readonly, nullable) NSString* unachievedDescription;
@property(assign, readonly) NSInteger maximumPoints;
@property(getter=isHidden, assign, readonly) BOOL hidden;
@property(nonatomic, getter=isReplayable, assign, readonly) BOOL replayable;
// nil when there is too little data.
@property(copy, readonly, nullable) NSNumber* rarityPercent QZ_MACOS(14.0);
@property(nonatomic, assign, readonly) GKReleaseState releaseState QZ_MACOS(15.4);
@property(readonly, nonatomic, copy) NSString* activityIdentifier QZ_MACOS(26.0);
@property(readonly, nonatomic, strong) NSDictionary<NSString*, NSString*>* activityProperties QZ_MACOS(26.0);
@end

// ---- Presentation ---------------------------------------------------------------------------------

@protocol GKViewController
@end

@class GKGameCenterViewController;

// Without an @optional section the method is required, and a class that adopts the protocol must
// implement it. This is the point where the owner takes the view controller down again, so the
// delegate has to outlive the presentation.
@protocol GKGameCenterControllerDelegate <NSObject>
- (void)gameCenterViewControllerDidFinish:(GKGameCenterViewController*)gameCenterViewController
    QZ_MACOS_DEPRECATED(10.9, 26.0, "The Game Center view controller is deprecated.");
@end

QZ_ENUM(NSInteger, GKGameCenterViewControllerState){
    // Only this value is explicit; the next two follow as 0 and 1. A zeroed variable therefore
    // means leaderboards and not the default page, so the default must be requested by name.
    GKGameCenterViewControllerStateDefault = -1,
    GKGameCenterViewControllerStateLeaderboards,
    GKGameCenterViewControllerStateAchievements,
} QZ_MACOS(10.9);

QZ_MACOS_DEPRECATED(10.9, 26.0, "The Game Center view controller is deprecated.")
@interface GKGameCenterViewController : NSViewController <GKViewController>
// Held weakly; must be set before presenting.
@property(weak, nullable) id<GKGameCenterControllerDelegate> gameCenterDelegate;
@property(assign) GKGameCenterViewControllerState viewState
    QZ_MACOS_DEPRECATED(10.9, 11.0, "Use -initWithState: instead");
- (instancetype)initWithState:(GKGameCenterViewControllerState)state QZ_MACOS(11.0);
@end

QZ_MACOS(10.8)
@interface GKDialogController : NSResponder
@property(weak, nullable) NSWindow* parentWindow;
+ (GKDialogController* _Null_unspecified)sharedDialogController;
// NO when it cannot be presented.
- (BOOL)presentViewController:(NSViewController<GKViewController>*)viewController;
- (void)dismiss:(id)sender;
@end

QZ_ENUM(NSInteger, GKAccessPointLocation){
    // The corners count from 0 to 3 in the order listed: top leading, top trailing, bottom
    // leading, bottom trailing. An integer converted to this type has to follow that order.
    GKAccessPointLocationTopLeading,
    GKAccessPointLocationTopTrailing,
    GKAccessPointLocationBottomLeading,
    GKAccessPointLocationBottomTrailing,
} QZ_MACOS(11.0);

QZ_MACOS(11.0)
@interface GKAccessPoint : NSObject
@property(nonatomic, class, readonly) GKAccessPoint* shared;
@property(nonatomic, assign, getter=isActive) BOOL active;
@property(nonatomic, assign) BOOL showHighlights QZ_MACOS_DEPRECATED(11.0, 26.0, "Highlights are no longer shown.");
@property(nonatomic, assign) GKAccessPointLocation location;
// Observable: it changes while the access point moves.
@property(nonatomic, readonly) NSRect frameInScreenCoordinates;
// Held weakly; unset, GameKit uses the application's main window.
@property(nonatomic, weak, nullable) NSWindow* parentWindow;
// YES while the dashboard opened from the access point or a trigger is up; observable (KVO), and the
// only word that a triggered dashboard closed.
@property(nonatomic, readonly) BOOL isPresentingGameCenter;
// Opens the dashboard on that state as if the player pressed the access point. The handler (nonnull)
// runs after the dashboard is displayed, not when it closes.
- (void)triggerAccessPointWithState:(GKGameCenterViewControllerState)state handler:(void (^)(void))handler;
@end

QZ_ASSUME_NONNULL_END

@interface GKAchievementDescription (UI)
- (void)loadImageWithCompletionHandler:
    (void (^_Nullable)(NSImage* _Nullable image, NSError* _Nullable error))completionHandler;
+ (NSImage* _Nonnull)incompleteAchievementImage;
+ (NSImage* _Nonnull)placeholderCompletedAchievementImage;
@end

@interface GKLeaderboard (UI)
- (void)loadImageWithCompletionHandler:
    (void (^_Nullable)(NSImage* _Nullable image, NSError* _Nullable error))completionHandler QZ_MACOS(10.8);
@end

// ---- Friends and other players ---------------------------------------------------------------------

QZ_ENUM(NSInteger, GKFriendsAuthorizationStatus){
    GKFriendsAuthorizationStatusNotDetermined = 0,
    GKFriendsAuthorizationStatusRestricted,
    GKFriendsAuthorizationStatusDenied,
    GKFriendsAuthorizationStatusAuthorized,
} QZ_MACOS(11.3);

// The three friend-list calls fail with code 100 without NSGKFriendListUsageDescription in the app's
// Info.plist; loadFriends and loadFriendsWithIdentifiers prompt while the status is not determined.
// Their blocks are nonnull.
@interface GKLocalPlayer (Friends)
- (void)loadFriendsAuthorizationStatus:(void (^_Nonnull)(GKFriendsAuthorizationStatus authorizationStatus,
                                                          NSError* _Nullable error))completionHandler
    QZ_MACOS(11.3);
- (void)loadFriends:(void (^_Nonnull)(NSArray<GKPlayer*>* _Nullable friends, NSError* _Nullable error))completionHandler
    QZ_MACOS(11.3);
// Game or team player IDs; invalid ones give no player.
- (void)loadFriendsWithIdentifiers:(NSArray<NSString*>* _Nonnull)identifiers
                 completionHandler:(void (^_Nonnull)(NSArray<GKPlayer*>* _Nullable friends,
                                                     NSError* _Nullable error))completionHandler QZ_MACOS(11.3);
// Players met in games and legacy Game Center friends.
- (void)loadRecentPlayersWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKPlayer*>* _Nullable recentPlayers, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.11);
- (void)loadChallengableFriendsWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKPlayer*>* _Nullable challengableFriends, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.8);
@end

// ---- Real-time matches (GKMatchmaker.h, GKMatch.h) ----------------------------------------------

QZ_ENUM(NSInteger, GKMatchSendDataMode){
    GKMatchSendDataReliable = 0,
    GKMatchSendDataUnreliable,
};

QZ_ENUM(NSInteger, GKPlayerConnectionState){
    GKPlayerStateUnknown = 0,
    GKPlayerStateConnected,
    GKPlayerStateDisconnected,
};

QZ_ENUM(NSUInteger, GKMatchType){
    GKMatchTypePeerToPeer = 0,
    GKMatchTypeHosted,
    GKMatchTypeTurnBased,
};

// An invited player's answer.
QZ_ENUM(NSInteger, GKInviteRecipientResponse){
    GKInviteRecipientResponseAccepted = 0,
    GKInviteRecipientResponseDeclined,
    GKInviteRecipientResponseFailed,
    GKInviteRecipientResponseIncompatible,
    GKInviteRecipientResponseUnableToConnect,
    GKInviteRecipientResponseNoAnswer,
};

// What rule-based matchmaking reads (macOS 14.2).
typedef NSDictionary<NSString*, id> GKMatchProperties;

@class GKMatch;

// Every method optional; GameKit names no thread for any of them.
@protocol GKMatchDelegate <NSObject>
@optional
- (void)match:(nonnull GKMatch*)match
    didReceiveData:(nonnull NSData*)data
    fromRemotePlayer:(nonnull GKPlayer*)player QZ_MACOS(10.10);
- (void)match:(nonnull GKMatch*)match
                       player:(nonnull GKPlayer*)player
    didChangeConnectionState:(GKPlayerConnectionState)state QZ_MACOS(10.8);
- (void)match:(nonnull GKMatch*)match didFailWithError:(nullable NSError*)error QZ_MACOS(10.8);
@end

QZ_MACOS(10.8)
@interface GKMatch : NSObject
// The connected remote players; empty while they are connecting.
@property(nonatomic, readonly, nonnull) NSArray<GKPlayer*>* players QZ_MACOS(10.10);
// Weak: whoever sets it keeps it alive.
@property(nonatomic, nullable, weak) id<GKMatchDelegate> delegate QZ_MACOS(10.8);
@property(nonatomic, readonly) NSUInteger expectedPlayerCount QZ_MACOS(10.8);
// YES when the data was queued, not delivered.
- (BOOL)sendData:(nonnull NSData*)data
       toPlayers:(nonnull NSArray<GKPlayer*>*)players
        dataMode:(GKMatchSendDataMode)mode
           error:(NSError* _Nullable* _Nullable)error QZ_MACOS(10.10);
- (BOOL)sendDataToAllPlayers:(nonnull NSData*)data
                withDataMode:(GKMatchSendDataMode)mode
                       error:(NSError* _Nullable* _Nullable)error QZ_MACOS(10.8);
- (void)disconnect QZ_MACOS(10.8);
// No error: nil while the best host cannot be told (players still connecting).
- (void)chooseBestHostingPlayerWithCompletionHandler:(void (^_Nonnull)(GKPlayer* _Nullable player))completionHandler
    QZ_MACOS(10.10);
- (void)rematchWithCompletionHandler:(void (^_Nullable)(GKMatch* _Nullable match, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.9);
@end

QZ_MACOS(10.8)
@interface GKMatchRequest : NSObject
@property(assign) NSUInteger minPlayers QZ_MACOS(10.8);
@property(assign) NSUInteger maxPlayers QZ_MACOS(10.8);
@property(assign) NSUInteger playerGroup QZ_MACOS(10.8);
@property(assign) uint32_t playerAttributes QZ_MACOS(10.8);
// Non-nil: these are invited, without automatch, and min and max are ignored.
@property(retain, nullable) NSArray<GKPlayer*>* recipients QZ_MACOS(10.10);
@property(copy, nullable) NSString* inviteMessage QZ_MACOS(10.8);
// Unset (0): maxPlayers, or on later systems what the player chose last.
@property(assign) NSUInteger defaultNumberOfPlayers QZ_MACOS(10.8);
@property(assign) BOOL restrictToAutomatch QZ_MACOS_DEPRECATED(10.15, 11.0, "Use the matchmaker view's matchmakingMode.");
@property(copy, nullable) NSString* queueName QZ_MACOS(14.2);
@property(copy, nullable) GKMatchProperties* properties QZ_MACOS(14.2);
@property(copy, nullable) NSDictionary<GKPlayer*, GKMatchProperties*>* recipientProperties QZ_MACOS(14.2);
// The invited players' answers; no thread is named.
@property(copy, nullable) void (^recipientResponseHandler)(GKPlayer* _Nonnull player, GKInviteRecipientResponse response)
    QZ_MACOS(10.10);
// 16 for every type.
+ (NSUInteger)maxPlayersAllowedForMatchOfType:(GKMatchType)matchType QZ_MACOS(10.9);
@end

QZ_MACOS(10.8)
@interface GKInvite : NSObject
@property(readonly, retain, nonnull) GKPlayer* sender QZ_MACOS(10.10);
@property(readonly, getter=isHosted) BOOL hosted QZ_MACOS(10.8);
@property(readonly) NSUInteger playerGroup QZ_MACOS(10.9);
@property(readonly) uint32_t playerAttributes QZ_MACOS(10.9);
@end

QZ_MACOS(10.8)
@interface GKMatchmaker : NSObject
+ (nonnull GKMatchmaker*)sharedMatchmaker QZ_MACOS(10.8);
- (void)findMatchForRequest:(nonnull GKMatchRequest*)request
      withCompletionHandler:(void (^_Nullable)(GKMatch* _Nullable match, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.8);
- (void)matchForInvite:(nonnull GKInvite*)invite
     completionHandler:(void (^_Nullable)(GKMatch* _Nullable match, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.9);
// The pending find still answers, with GKErrorCancelled.
- (void)cancel QZ_MACOS(10.8);
- (void)finishMatchmakingForMatch:(nonnull GKMatch*)match QZ_MACOS(10.9);
// Called until the match's expectedPlayerCount is 0.
- (void)addPlayersToMatch:(nonnull GKMatch*)match
             matchRequest:(nonnull GKMatchRequest*)matchRequest
        completionHandler:(void (^_Nullable)(NSError* _Nullable error))completionHandler QZ_MACOS(10.8);
// Match requests of the last minute, in the group or in all of them.
- (void)queryPlayerGroupActivity:(NSUInteger)playerGroup
           withCompletionHandler:(void (^_Nullable)(NSInteger activity, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.8);
- (void)queryActivityWithCompletionHandler:(void (^_Nullable)(NSInteger activity, NSError* _Nullable error))completionHandler
    QZ_MACOS(10.8);
@end

QZ_ENUM(NSInteger, GKMatchmakingMode){
    GKMatchmakingModeDefault = 0,
    GKMatchmakingModeNearbyOnly = 1,
    GKMatchmakingModeAutomatchOnly = 2,
    GKMatchmakingModeInviteOnly QZ_MACOS(12.0) = 3,
} QZ_MACOS(11.0);

@class GKMatchmakerViewController;

// Cancel and failure are required; the delegate dismisses the view in each case.
@protocol GKMatchmakerViewControllerDelegate <NSObject>
@required
- (void)matchmakerViewControllerWasCancelled:(nonnull GKMatchmakerViewController*)viewController QZ_MACOS(10.8);
- (void)matchmakerViewController:(nonnull GKMatchmakerViewController*)viewController
                didFailWithError:(nonnull NSError*)error QZ_MACOS(10.8);
@optional
- (void)matchmakerViewController:(nonnull GKMatchmakerViewController*)viewController
                    didFindMatch:(nonnull GKMatch*)match QZ_MACOS(10.8);
@end

// Shown through the dialog controller on a Mac.
QZ_MACOS(10.8)
@interface GKMatchmakerViewController : NSViewController <GKViewController>
// Weak: whoever sets it keeps it alive.
@property(nonatomic, nullable, weak) id<GKMatchmakerViewControllerDelegate> matchmakerDelegate QZ_MACOS(10.8);
@property(nonatomic, readonly, strong, nonnull) GKMatchRequest* matchRequest QZ_MACOS(10.8);
// Raises when the mode is not possible (the player's restrictions).
@property(nonatomic, assign) GKMatchmakingMode matchmakingMode QZ_MACOS(11.0);
- (nullable instancetype)initWithMatchRequest:(nonnull GKMatchRequest*)request QZ_MACOS(10.8);
@end

@protocol GKInviteEventListener <NSObject>
@optional
// The local player accepted an invitation (the documentation's reading; the header's differs).
- (void)player:(nonnull GKPlayer*)player didAcceptInvite:(nonnull GKInvite*)invite QZ_MACOS(10.10);
- (void)player:(nonnull GKPlayer*)player
    didRequestMatchWithRecipients:(nonnull NSArray<GKPlayer*>*)recipientPlayers QZ_MACOS(10.10);
@end

// ---- Saved games (GKSavedGame.h, GKSavedGameListener.h) and the local player's listener ----------

// Further codes of GKErrorCode the saved-game calls answer with.
static const NSInteger GKErrorUbiquityContainerUnavailable = 27;

// A saved game, or one version of it while the name is in conflict. GameKit makes them.
QZ_MACOS(10.10)
@interface GKSavedGame : NSObject <NSCopying>
@property(atomic, nullable, readonly) NSString* name QZ_MACOS(10.10);
@property(atomic, nullable, readonly) NSString* deviceName QZ_MACOS(10.10);
@property(atomic, nullable, readonly) NSDate* modificationDate QZ_MACOS(10.10);
- (void)loadDataWithCompletionHandler:(void (^_Nullable)(NSData* _Nullable data, NSError* _Nullable error))handler
    QZ_MACOS(10.10);
@end

@protocol GKSavedGameListener <NSObject>
@optional
- (void)player:(nonnull GKPlayer*)player didModifySavedGame:(nonnull GKSavedGame*)savedGame QZ_MACOS(10.10);
// The versions of one name that are now in conflict.
- (void)player:(nonnull GKPlayer*)player
    hasConflictingSavedGames:(nonnull NSArray<GKSavedGame*>*)savedGames QZ_MACOS(10.10);
@end

// On macOS it also takes in the challenge, invitation and turn-based listeners; only what the
// backend uses is declared.
@protocol GKLocalPlayerListener <GKSavedGameListener, GKInviteEventListener>
@end

@interface GKLocalPlayer (GKSavedGame)
- (void)fetchSavedGamesWithCompletionHandler:
    (void (^_Nullable)(NSArray<GKSavedGame*>* _Nullable savedGames, NSError* _Nullable error))handler QZ_MACOS(10.10);
// Overwrites one version of a conflicted name: the one with this device's name, else the most recent.
- (void)saveGameData:(nonnull NSData*)data
                withName:(nonnull NSString*)name
       completionHandler:(void (^_Nullable)(GKSavedGame* _Nullable savedGame, NSError* _Nullable error))handler
    QZ_MACOS(10.10);
- (void)deleteSavedGamesWithName:(nonnull NSString*)name
               completionHandler:(void (^_Nullable)(NSError* _Nullable error))handler QZ_MACOS(10.10);
// Deletes the versions given, saves the data as a new version; answers it and the versions left.
- (void)resolveConflictingSavedGames:(nonnull NSArray<GKSavedGame*>*)conflictingSavedGames
                            withData:(nonnull NSData*)data
                   completionHandler:(void (^_Nullable)(NSArray<GKSavedGame*>* _Nullable savedGames,
                                                        NSError* _Nullable error))handler QZ_MACOS(10.10);
@end

@interface GKLocalPlayer (Listeners)
// Once per listener: registering one twice is undefined. Whether GameKit retains it is not said.
- (void)registerListener:(nonnull id<GKLocalPlayerListener>)listener QZ_MACOS(10.10);
- (void)unregisterListener:(nonnull id<GKLocalPlayerListener>)listener QZ_MACOS(10.10);
@end
