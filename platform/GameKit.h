#pragma once
// GameKit: local player, players, leaderboards of both interface generations, entries and scores,
// achievements, the Game Center view controller, the dialog controller and the access point.
//
// Every completion is called exactly once, never from inside the call that started it. An error
// means failure; nothing else of that completion is read. Enumerations pass unchanged:
// player scope 0 global, 1 friends; time scope 0 today, 1 week, 2 all time; photo size 0 small,
// 1 normal; view state -1 default, 1 achievements (the same values name the dashboard page a trigger
// opens); access point location 0 top leading, 1 top trailing, 2 bottom leading, 3 bottom trailing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppKit.h"
#include "platform/Foundation.h"
#include "platform/GameKitMatches.h"
#include "platform/GameKitSavedGames.h"

namespace platform {

inline constexpr const char* kGKErrorDomain = "GKErrorDomain";
// GameKit error codes the platform answers with.
inline constexpr int64_t kGKErrorUnknown = 1;
inline constexpr int64_t kGKErrorCommunicationsFailure = 3;
inline constexpr int64_t kGKErrorNotAuthenticated = 6;
inline constexpr int64_t kGKErrorInvalidParameter = 17;
inline constexpr int64_t kGKErrorAPINotAvailable = 31;
// The friends list (11.3 on): no NSGKFriendListUsageDescription in the game's Info.plist, access
// restricted by the system, access denied by the player.
inline constexpr int64_t kGKErrorFriendListDescriptionMissing = 100;
inline constexpr int64_t kGKErrorFriendListRestricted = 101;
inline constexpr int64_t kGKErrorFriendListDenied = 102;

// GKFriendsAuthorizationStatus (11.3 on): exactly these four.
inline constexpr int64_t kGKFriendsAuthorizationStatusNotDetermined = 0;
inline constexpr int64_t kGKFriendsAuthorizationStatusRestricted = 1;
inline constexpr int64_t kGKFriendsAuthorizationStatusDenied = 2;
inline constexpr int64_t kGKFriendsAuthorizationStatusAuthorized = 3;

inline constexpr const char* kGKPlayerDidChangeNotificationName = "GKPlayerDidChangeNotificationName";

// Leaderboard types (11.0 on).
inline constexpr int64_t kGKLeaderboardTypeClassic = 0;
inline constexpr int64_t kGKLeaderboardTypeRecurring = 1;

class Player;
class LocalPlayer;
class Leaderboard;
class LeaderboardEntry;
class LeaderboardQuery;
class Score;
class Achievement;
class AchievementDescription;
class GameCenterViewController;

using PlayerPtr = std::shared_ptr<Player>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using LeaderboardPtr = std::shared_ptr<Leaderboard>;
using LeaderboardEntryPtr = std::shared_ptr<LeaderboardEntry>;
using LeaderboardQueryPtr = std::shared_ptr<LeaderboardQuery>;
using ScorePtr = std::shared_ptr<Score>;
using AchievementPtr = std::shared_ptr<Achievement>;
using AchievementDescriptionPtr = std::shared_ptr<AchievementDescription>;
using GameCenterViewControllerPtr = std::shared_ptr<GameCenterViewController>;

// NSRange of ranks: location is the first rank (from 1), length how many.
struct Range {
    uint64_t location = 0;
    uint64_t length = 0;
};

// What Game Center accepts of a request: ranks from 1, at most 100 at a time; the two player scopes.
inline constexpr uint64_t kMaxRangeLength = 100;
inline bool isValidRange(Range range) {
    return range.location >= 1 && range.length >= 1 && range.length <= kMaxRangeLength;
}
inline bool isValidPlayerScope(int64_t scope) { return scope == 0 || scope == 1; }

using ErrorHandler = std::function<void(ErrorPtr error)>;
using ImageHandler = std::function<void(ImagePtr image, ErrorPtr error)>;
using PlayersHandler = std::function<void(std::optional<std::vector<PlayerPtr>> players, ErrorPtr error)>;
using LeaderboardsHandler =
    std::function<void(std::optional<std::vector<LeaderboardPtr>> leaderboards, ErrorPtr error)>;
using LeaderboardHandler = std::function<void(LeaderboardPtr leaderboard, ErrorPtr error)>;
using EntriesForPlayerScopeHandler =
    std::function<void(LeaderboardEntryPtr localPlayerEntry, std::optional<std::vector<LeaderboardEntryPtr>> entries,
                       int64_t totalPlayerCount, ErrorPtr error)>;
using EntriesForPlayersHandler = std::function<void(
    LeaderboardEntryPtr localPlayerEntry, std::optional<std::vector<LeaderboardEntryPtr>> entries, ErrorPtr error)>;
using ScoresHandler = std::function<void(std::optional<std::vector<ScorePtr>> scores, ErrorPtr error)>;
using AchievementsHandler =
    std::function<void(std::optional<std::vector<AchievementPtr>> achievements, ErrorPtr error)>;
using AchievementDescriptionsHandler =
    std::function<void(std::optional<std::vector<AchievementDescriptionPtr>> descriptions, ErrorPtr error)>;
using AuthenticateHandler = std::function<void(ViewControllerPtr viewController, ErrorPtr error)>;
using FriendsAuthorizationStatusHandler = std::function<void(int64_t authorizationStatus, ErrorPtr error)>;
using IdentityVerificationHandler =
    std::function<void(std::optional<std::string> publicKeyURL, std::optional<Bytes> signature,
                       std::optional<Bytes> salt, uint64_t timestamp, ErrorPtr error)>;

// ---- Players ----------------------------------------------------------------------------------

class Player : public std::enable_shared_from_this<Player> {
public:
    virtual ~Player() = default;
    virtual std::optional<std::string> gamePlayerID() const = 0;  // 10.14.6 on
    virtual std::optional<std::string> teamPlayerID() const = 0;  // 10.14.6 on
    virtual std::optional<std::string> playerID() const = 0;      // before 10.14.6
    virtual std::optional<std::string> alias() const = 0;
    virtual std::optional<std::string> displayName() const = 0;
    // photoSize: 0 small, 1 normal.
    virtual void loadPhotoForSize(int64_t photoSize, ImageHandler completionHandler) = 0;
};

// Saved games and the listener registration: platform/GameKitSavedGames.h.
class LocalPlayer : public Player, public LocalPlayerSavedGames {
public:
    virtual bool isAuthenticated() const = 0;
    virtual bool isUnderage() const = 0;
    virtual bool isMultiplayerGamingRestricted() const = 0;          // 10.15 on
    virtual bool isPersonalizedCommunicationRestricted() const = 0;  // 11.0 on
    // Installing the handler starts sign-in; the platform runs it whenever sign-in needs the game's
    // attention or its state changes, any number of times.
    virtual void setAuthenticateHandler(AuthenticateHandler handler) = 0;
    virtual void fetchItemsForIdentityVerificationSignature(IdentityVerificationHandler completionHandler) = 0;  // 10.15.5 on
    virtual void generateIdentityVerificationSignature(IdentityVerificationHandler completionHandler) = 0;

    // Friends and other players. The three friend-list loads need NSGKFriendListUsageDescription in
    // the game's Info.plist (else kGKErrorFriendListDescriptionMissing); with the status not
    // determined, loadFriends and loadFriendsWithIdentifiers ask the player first, and answer once
    // the player has. Before 11.3 they answer kGKErrorAPINotAvailable.
    virtual void loadFriendsAuthorizationStatus(FriendsAuthorizationStatusHandler completionHandler) = 0;  // 11.3 on
    virtual void loadFriends(PlayersHandler completionHandler) = 0;                                         // 11.3 on
    // Game or team player IDs; unknown ones are left out, all unknown gives an empty list.
    virtual void loadFriendsWithIdentifiers(const std::vector<std::string>& identifiers,
                                            PlayersHandler completionHandler) = 0;  // 11.3 on
    // Players met in games and legacy Game Center friends; no friend-list authorization.
    virtual void loadRecentPlayers(PlayersHandler completionHandler) = 0;
    // Friends who can be challenged; no friend-list authorization.
    virtual void loadChallengableFriends(PlayersHandler completionHandler) = 0;
};

// ---- Leaderboards -------------------------------------------------------------------------------

class LeaderboardEntry {
public:
    virtual ~LeaderboardEntry() = default;
    virtual uint64_t context() const = 0;
    virtual OptionalDate date() const = 0;
    virtual std::optional<std::string> formattedScore() const = 0;
    virtual int64_t rank() const = 0;
    virtual int64_t score() const = 0;
    virtual PlayerPtr player() const = 0;
};

class Leaderboard : public std::enable_shared_from_this<Leaderboard> {
public:
    virtual ~Leaderboard() = default;
    // 11.0 on.
    virtual std::optional<std::string> baseLeaderboardID() const = 0;
    // Before 11.0.
    virtual std::optional<std::string> identifier() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual std::optional<std::string> groupIdentifier() const = 0;
    // 11.0 on.
    virtual int64_t type() const = 0;
    virtual OptionalDate startDate() const = 0;
    virtual OptionalDate nextStartDate() const = 0;
    virtual double duration() const = 0;

    virtual void loadPreviousOccurrence(LeaderboardHandler completionHandler) = 0;  // 11.0 on
    virtual void loadImage(ImageHandler completionHandler) = 0;
    virtual void submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                             ErrorHandler completionHandler) = 0;  // 11.0 on
    virtual void loadEntriesForPlayerScope(int64_t playerScope, int64_t timeScope, Range range,
                                           EntriesForPlayerScopeHandler completionHandler) = 0;  // 11.0 on
    virtual void loadEntriesForPlayers(const std::vector<PlayerPtr>& players, int64_t timeScope,
                                       EntriesForPlayersHandler completionHandler) = 0;  // 11.0 on
};

// The older interface's leaderboard query (GKLeaderboard init / initWithPlayers: before 11.0).
// Defaults: global scope, all time, range 1 to 10.
class LeaderboardQuery {
public:
    virtual ~LeaderboardQuery() = default;
    virtual void setPlayerScope(int64_t playerScope) = 0;
    virtual void setTimeScope(int64_t timeScope) = 0;
    virtual void setIdentifier(const std::string& identifier) = 0;
    virtual void setRange(Range range) = 0;
    virtual void loadScores(ScoresHandler completionHandler) = 0;
    // The number of players in scope, known after loading.
    virtual uint64_t maxRange() const = 0;
};

// GKScore.
class Score {
public:
    virtual ~Score() = default;
    virtual std::string leaderboardIdentifier() const = 0;
    virtual void setContext(uint64_t context) = 0;
    virtual void setValue(int64_t value) = 0;
    virtual uint64_t context() const = 0;
    virtual int64_t value() const = 0;
    virtual std::optional<std::string> formattedValue() const = 0;
    virtual int64_t rank() const = 0;
    virtual OptionalDate date() const = 0;
    virtual PlayerPtr player() const = 0;
};

// ---- Achievements ---------------------------------------------------------------------------------

class Achievement {
public:
    virtual ~Achievement() = default;
    virtual std::string identifier() const = 0;
    virtual void setPercentComplete(double percentComplete) = 0;
    virtual double percentComplete() const = 0;
    virtual void setShowsCompletionBanner(bool showsCompletionBanner) = 0;
    virtual bool showsCompletionBanner() const = 0;
    // True only at exactly 100 percent.
    virtual bool isCompleted() const = 0;
    // The date of the report Game Center kept; for an object the game made, when it was made.
    virtual OptionalDate lastReportedDate() const = 0;
    // The player who earned it (10.10 on); null for an object the game made without one.
    virtual PlayerPtr player() const = 0;
};

// GKReleaseState (15.4 on).
inline constexpr int64_t kGKReleaseStateUnknown = 0;
inline constexpr int64_t kGKReleaseStateReleased = 1;
inline constexpr int64_t kGKReleaseStatePrereleased = 2;

// GKAchievementDescription: what App Store Connect holds for an achievement, in the player's language.
// Members introduced after macOS 10.14 are absent on a system that lacks them.
class AchievementDescription {
public:
    virtual ~AchievementDescription() = default;
    virtual std::optional<std::string> identifier() const = 0;
    virtual std::optional<std::string> groupIdentifier() const = 0;
    virtual std::optional<std::string> title() const = 0;
    // Shown once the player has earned it (the framework's header comments have the two swapped).
    virtual std::optional<std::string> achievedDescription() const = 0;
    // Shown before.
    virtual std::optional<std::string> unachievedDescription() const = 0;
    virtual int64_t maximumPoints() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isReplayable() const = 0;
    // 14.0 on; absent too when Game Center has too little data for it. 0 to 100.
    virtual std::optional<double> rarityPercent() const = 0;
    // 15.4 on: one of the kGKReleaseState values.
    virtual std::optional<int64_t> releaseState() const = 0;
    // 26.0 on.
    virtual std::optional<std::string> activityIdentifier() const = 0;
    virtual std::optional<std::vector<std::pair<std::string, std::string>>> activityProperties() const = 0;
    // loadImageWithCompletionHandler:
    virtual void loadImage(ImageHandler completionHandler) = 0;
};

// ---- Presentation ---------------------------------------------------------------------------------

class GameCenterControllerDelegate {
public:
    virtual ~GameCenterControllerDelegate() = default;
    virtual void gameCenterViewControllerDidFinish(const GameCenterViewControllerPtr& gameCenterViewController) = 0;
};

class GameCenterViewController : public ViewController {
public:
    virtual void setViewState(int64_t viewState) = 0;
    virtual int64_t viewState() const = 0;
    // The delegate is held weakly, as the platform does; the platform keeps it alive while it calls it.
    virtual void setGameCenterDelegate(std::weak_ptr<GameCenterControllerDelegate> delegate) = 0;
};

class DialogController {
public:
    virtual ~DialogController() = default;
    virtual void setParentWindow(const WindowPtr& window) = 0;
    virtual WindowPtr parentWindow() const = 0;
    virtual bool presentViewController(const ViewControllerPtr& viewController) = 0;
    virtual void dismiss(const void* sender) = 0;
};

// Told of each change of the access point's isPresentingGameCenter (key-value observing on a Mac),
// on the main thread, after the change.
class AccessPointObserver {
public:
    virtual ~AccessPointObserver() = default;
    virtual void accessPointIsPresentingGameCenterDidChange(bool isPresentingGameCenter) = 0;
};

class AccessPoint {
public:
    virtual ~AccessPoint() = default;
    virtual void setParentWindow(const WindowPtr& window) = 0;
    virtual WindowPtr parentWindow() const = 0;
    virtual void setLocation(int64_t location) = 0;
    virtual int64_t location() const = 0;
    virtual void setShowHighlights(bool showHighlights) = 0;
    virtual bool showHighlights() const = 0;
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    virtual Rect frameInScreenCoordinates() const = 0;

    // triggerAccessPointWithState:handler: opens the dashboard on that page as if the player had
    // pressed the access point. The handler (may be empty) runs once the dashboard is on screen, not
    // when it closes: only isPresentingGameCenter turning false says that.
    virtual void triggerAccessPointWithState(int64_t state, std::function<void()> handler) = 0;
    // Whether a dashboard opened from the access point or a trigger is on screen.
    virtual bool isPresentingGameCenter() const = 0;
    // Observers are held weakly and told every change until removed; removing one not added is harmless.
    virtual void addIsPresentingGameCenterObserver(std::weak_ptr<AccessPointObserver> observer) = 0;
    virtual void removeIsPresentingGameCenterObserver(const AccessPointObserver* observer) = 0;
};

// ---- The framework's class-level operations --------------------------------------------------------

class GameKit {
public:
    virtual ~GameKit() = default;

    // GKLocalPlayer localPlayer: the same object for the life of a world.
    virtual LocalPlayerPtr localPlayer() = 0;

    // GKPlayer loadPlayersForIdentifiers:withCompletionHandler:
    virtual void loadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                           PlayersHandler completionHandler) = 0;

    // GKLeaderboard loadLeaderboardsWithIDs:completionHandler: (11.0 on); absent IDs ask for all.
    virtual void loadLeaderboardsWithIDs(const std::optional<std::vector<std::string>>& leaderboardIDs,
                                         LeaderboardsHandler completionHandler) = 0;
    // GKLeaderboard loadLeaderboardsWithCompletionHandler: (before 11.0): all of the game's leaderboards.
    virtual void loadLeaderboards(LeaderboardsHandler completionHandler) = 0;
    // GKLeaderboard submitScore:context:player:leaderboardIDs:completionHandler: (11.0 on).
    virtual void submitScore(int64_t score, uint64_t context, const PlayerPtr& player,
                             const std::vector<std::string>& leaderboardIDs, ErrorHandler completionHandler) = 0;

    // GKLeaderboard init and initWithPlayers: (before 11.0); may give no query.
    virtual LeaderboardQueryPtr newLeaderboardQuery() = 0;
    virtual LeaderboardQueryPtr newLeaderboardQueryWithPlayers(const std::vector<PlayerPtr>& players) = 0;
    // GKScore initWithLeaderboardIdentifier:player: and reportScores:withCompletionHandler: (before 11.0).
    virtual ScorePtr newScore(const std::string& leaderboardIdentifier, const PlayerPtr& player) = 0;
    virtual void reportScores(const std::vector<ScorePtr>& scores, ErrorHandler completionHandler) = 0;

    // GKAchievement initWithIdentifier: (may give none) and reportAchievements:withCompletionHandler:.
    virtual AchievementPtr newAchievement(const std::string& identifier) = 0;
    virtual void reportAchievements(const std::vector<AchievementPtr>& achievements,
                                    ErrorHandler completionHandler) = 0;
    // GKAchievement loadAchievementsWithCompletionHandler:: only the achievements the local player
    // has progress in; an absent list is an empty one.
    virtual void loadAchievements(AchievementsHandler completionHandler) = 0;
    // GKAchievement resetAchievementsWithCompletionHandler:: all progress back to zero, hidden ones hidden again.
    virtual void resetAchievements(ErrorHandler completionHandler) = 0;
    // GKAchievementDescription loadAchievementDescriptionsWithCompletionHandler:.
    virtual void loadAchievementDescriptions(AchievementDescriptionsHandler completionHandler) = 0;
    // GKAchievementDescription incompleteAchievementImage and placeholderCompletedAchievementImage.
    virtual ImagePtr incompleteAchievementImage() = 0;
    virtual ImagePtr placeholderCompletedAchievementImage() = 0;

    // GKGameCenterViewController alloc init, whose view state is then set (before 11.0); may give none.
    virtual GameCenterViewControllerPtr newGameCenterViewController() = 0;
    // GKGameCenterViewController initWithState: (11.0 on); may give none, and gives none before 11.0.
    virtual GameCenterViewControllerPtr newGameCenterViewControllerWithState(int64_t state) = 0;
    // GKDialogController sharedDialogController.
    virtual std::shared_ptr<DialogController> sharedDialogController() = 0;
    // GKAccessPoint shared (11.0 on); may be absent.
    virtual std::shared_ptr<AccessPoint> sharedAccessPoint() = 0;
    // [GKMatchmaker sharedMatchmaker].
    virtual std::shared_ptr<Matchmaker> sharedMatchmaker() = 0;
};

}  // namespace platform
