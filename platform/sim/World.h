#pragma once
// The simulated world: the machine, the Game Center account and its players, leaderboards with their
// occurrences and scores, achievements, the key-value store, what is on screen, the clock and the
// injected failures. Platform objects handed to the plug-in keep a shared reference to the world they
// came from, so an object that outlives a world replacement keeps answering from its own world.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/KeyValueStore.h"
#include "platform/sim/Matches.h"
#include "platform/sim/SavedGames.h"

namespace platform::sim {

class SimPlayer;
class SimLocalPlayer;
class SimKeyValueStore;
class SimNotificationCenter;
class SimWindow;
class SimDialogController;
class SimAccessPoint;
class SimGameCenterViewController;
class SimSignInViewController;
class IdentitySigner;

struct ImageSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The common facts of every player, local or not.
struct PlayerInfo {
    std::optional<std::string> gamePlayerID;
    std::optional<std::string> teamPlayerID;
    std::optional<std::string> playerID;
    std::optional<std::string> alias;
    std::optional<std::string> displayName;
    std::optional<ImageSize> photo;  // absent: the photo load answers with neither image nor error
};

struct IdentityVerification {
    // The world gave the answer's data: both requests answer with it as given, unsigned.
    bool fixed = false;
    std::optional<std::string> publicKeyURL;
    Bytes signature;
    Bytes salt;
    uint64_t timestamp = 0;
    ErrorPtr error;  // set: both requests answer with this error
};

// One score as Game Center keeps it: every submission is kept, loads pick each player's best.
struct ScoreRecord {
    std::string player;  // the player's world key (its game player ID)
    int64_t score = 0;
    uint64_t context = 0;
    Date date = 0;
    std::optional<std::string> formattedScore;  // absent: the entry has none
};

struct Occurrence {
    uint64_t serial = 0;  // stable identity of the occurrence while the clock rolls occurrences over
    OptionalDate startDate;
    OptionalDate nextStartDate;
    std::vector<ScoreRecord> scores;
};

struct LeaderboardInfo {
    std::string id;
    std::optional<std::string> title;
    int64_t type = kGKLeaderboardTypeClassic;
    std::optional<std::string> groupIdentifier;
    double duration = 0;
    std::optional<ImageSize> image;
    Occurrence current;
    std::vector<Occurrence> previous;  // most recent first
};

// One entry of a ranked list: a player's best score with its rank (ties share a rank).
struct RankedScore {
    const ScoreRecord* record = nullptr;
    int64_t rank = 0;
};

struct Machine {
    std::string versionText = "14.4.0";
    OSVersion version{14, 4, 0};
    std::optional<std::string> bundleIdentifier = std::string("com.example.game");
    std::optional<std::string> bundleVersion = std::string("1.2.3");
    std::optional<std::string> localeIdentifier = std::string("en_GB");
    std::optional<std::string> countryCode = std::string("GB");
    std::vector<std::string> preferredLanguages{"en-GB"};
    bool hasMainWindow = true;
    Rect mainWindowFrame{0, 0, 1280, 800};
    bool hasContentViewController = true;
    // The default container of the bundle; a world file derives it from its own bundle and player.
    std::optional<std::string> ubiquityContainer =
        std::string("file:///Users/ann/Library/Mobile%20Documents/iCloud~com~example~game/");
    // Whether the game carries the key-value store entitlement; the container is a separate one.
    bool keyValueStoreEntitlement = true;
    // The longest key the system's store takes.
    KeyValueStoreKeyLimit keyValueStoreKeyLimit = KeyValueStoreKeyLimit::UTF16CodeUnits128;
    // The game's Info.plist NSGKFriendListUsageDescription; absent: the friend-list loads fail.
    std::optional<std::string> friendListUsageDescription = std::string("See which of your friends play too.");
};

struct Submission {
    std::string leaderboard;
    std::string player;
    int64_t score = 0;
    uint64_t context = 0;
    Date date = 0;
};

struct AchievementReport {
    std::string identifier;
    double percentComplete = 0;
    bool showsCompletionBanner = false;
};

// An achievement as App Store Connect holds it.
struct AchievementInfo {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> achievedDescription;
    std::optional<std::string> unachievedDescription;
    std::optional<std::string> groupIdentifier;
    int64_t maximumPoints = 0;
    bool hidden = false;
    bool replayable = false;
    std::optional<double> rarityPercent;
    int64_t releaseState = kGKReleaseStateReleased;
    std::optional<std::string> activityIdentifier;
    std::vector<std::pair<std::string, std::string>> activityProperties;
    std::optional<ImageSize> image;  // absent: the image load answers with neither image nor error
};

// The local player's progress in one achievement, as Game Center keeps it.
struct AchievementProgress {
    std::string identifier;
    double percentComplete = 0;
    Date lastReportedDate = 0;
    bool showsCompletionBanner = false;
};

// A view on screen: who presented it and what it is. The dashboard a trigger opens has no view
// controller the game can see: it is the access point's, on the page asked for.
struct PresentedView {
    std::shared_ptr<ViewController> controller;
    bool byDialogController = false;
    bool byAccessPoint = false;
    int64_t accessPointState = 0;
};

// What the player answers when a friend-list load asks for access to the friends list.
enum class FriendsPromptAnswer { Allow, Deny, Wait };

// The local player's friends-list authorization and the prompt that decides it (Friends.cpp).
struct FriendsAccess {
    int64_t status = kGKFriendsAuthorizationStatusNotDetermined;
    FriendsPromptAnswer answer = FriendsPromptAnswer::Allow;
    int64_t prompts = 0;  // how often the player was asked
    // Loads waiting for the player's answer to the prompt on screen (answer "wait"); each answers
    // once the prompt is answered.
    std::vector<std::function<void()>> waiting;
};

struct InjectedFailure {
    std::string operation;
    ErrorPtr error;
};

class World : public std::enable_shared_from_this<World> {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Drops the world's references to its objects so that objects still held elsewhere do not keep
    // cycles alive; called when another world takes this one's place.
    void teardown();

    // ---- State -------------------------------------------------------------------------------
    Date now = 0;
    Machine machine;

    std::shared_ptr<SimLocalPlayer> localPlayer;
    // Signs identity verification with the world's key (Identity.h).
    std::shared_ptr<IdentitySigner> identitySigner;
    std::vector<std::shared_ptr<SimPlayer>> players;  // the other players, in world order
    // Every id of every player (the local player included) -> that player.
    std::unordered_map<std::string, PlayerPtr> playerIndex;
    std::vector<std::string> friends;                 // world keys of the local player's friends
    std::unordered_set<std::string> friendSet;
    FriendsAccess friendsAccess;
    std::vector<std::string> recentPlayers;  // world keys, in the order loads give them
    // World keys of the friends a challenge can go to; absent: every friend.
    std::optional<std::vector<std::string>> challengeableFriends;

    std::vector<LeaderboardInfo> leaderboards;
    std::unordered_map<std::string, size_t> leaderboardIndex;

    std::vector<std::string> achievements;
    std::unordered_set<std::string> achievementSet;
    std::vector<AchievementInfo> achievementInfos;  // in the order of achievements
    std::vector<AchievementProgress> achievementProgress;  // best reported, first-report order
    int64_t achievementResets = 0;

    std::shared_ptr<SimKeyValueStore> store;
    // The player's iCloud account with its saved games (SavedGames.cpp).
    ICloudAccount iCloud;
    // Real-time matches: opponents, settings and the match in progress (Matches.cpp).
    Matchmaking matchmaking;
    std::shared_ptr<SimWindow> mainWindow;
    std::shared_ptr<SimDialogController> dialogController;
    std::shared_ptr<SimAccessPoint> accessPoint;  // null: no shared access point

    std::deque<InjectedFailure> failures;
    // Operations whose next call answers with neither a result nor an error (answerNothingNext).
    std::deque<std::string> emptyAnswers;

    // Records a host or test reads back through the snapshot.
    std::vector<Submission> submissions;
    std::vector<AchievementReport> achievementReports;
    std::vector<PresentedView> presented;
    int64_t reviewRequests = 0;

    // The sign-in view controller handed to the authenticate handler and not finished yet.
    std::shared_ptr<SimSignInViewController> pendingSignIn;

    uint64_t nextOccurrenceSerial = 1;

    // ---- Queries -----------------------------------------------------------------------------
    bool signedIn() const;
    // The player object (the local player included) with that world key or any of its ids.
    PlayerPtr findPlayer(const std::string& anyId) const;
    // The world key of a player object of this world; absent for a foreign object.
    std::optional<std::string> keyOfPlayer(const PlayerPtr& player) const;
    std::string localPlayerKey() const;
    // Indexes a player under its key and each of its ids; false when one is already taken.
    bool indexPlayer(const PlayerPtr& player, const std::string& key, const PlayerInfo& info,
                     std::string* takenId = nullptr);
    LeaderboardInfo* findLeaderboard(const std::string& id);
    // The occurrence with that serial and its position (0 current, k the k-th previous).
    Occurrence* findOccurrence(LeaderboardInfo& leaderboard, uint64_t serial, size_t* position = nullptr);
    // The occurrence Game Center gives as the previous one of the occurrence at that position: of those
    // before it, the most recent the local player has a score in, else the most recent; null for none.
    const Occurrence* previousOccurrence(const LeaderboardInfo& leaderboard, size_t position) const;

    // Each player's best score among the scores kept, for the players the filter accepts and the
    // scores dated at or after `since`, sorted best first and ranked (ties share a rank).
    std::vector<RankedScore> rank(const Occurrence& occurrence, const std::function<bool(const std::string&)>& inScope,
                                  OptionalDate since) const;
    // The start of a classic leaderboard's time scope window (absent for all time); false for an
    // unknown time scope.
    bool timeScopeStart(int64_t timeScope, OptionalDate& since) const;
    bool inFriendScope(const std::string& key) const;

    // ---- Effects -----------------------------------------------------------------------------
    // Takes the next injected failure of that operation, if any.
    ErrorPtr takeFailure(const std::string& operation);
    // Takes the next empty answer of that operation; false when none is queued.
    bool takeEmptyAnswer(const std::string& operation);
    // Queues a completion under an operation name.
    void enqueue(const std::string& operation, std::function<void()> completion);
    // Moves the clock on, rolling recurring leaderboards into their next occurrences.
    void advanceClock(double seconds);
    void rollOccurrences();
    // Stores a score in the current occurrence of the leaderboard and records the submission.
    void recordScore(LeaderboardInfo& leaderboard, const std::string& playerKey, int64_t score, uint64_t context);

    // The description of an achievement of the game; null for an unknown identifier.
    const AchievementInfo* findAchievement(const std::string& id) const;
    AchievementProgress* findAchievementProgress(const std::string& id);
    // Keeps a report as Game Center does: only an increase counts, within 0 to 100.
    void recordAchievementReport(const std::string& id, double percentComplete, bool showsCompletionBanner);

    void addPresented(std::shared_ptr<ViewController> controller, bool byDialogController);
    void removePresented(const ViewController* controller);

    // The error that answers a call before any work: an injected failure of that operation, else
    // "not authenticated" when the operation needs the signed-in local player and there is none.
    ErrorPtr precheck(const std::string& operation, bool needsSignIn = true);
};

// ---- Errors in Apple's wording ------------------------------------------------------------------
ErrorPtr notAuthenticatedError();
ErrorPtr invalidParameterError();
ErrorPtr cancelledError();
ErrorPtr makeWorldError(const std::string& domain, int64_t code, const std::optional<std::string>& description,
                        const std::optional<std::string>& recoverySuggestion = std::nullopt,
                        const std::optional<std::string>& failureReason = std::nullopt,
                        const Value::Dictionary& extra = {});

// The operation names that failNext and the world's failures accept.
bool isKnownOperation(const std::string& name);
// The operation names answerNothingNext accepts: those whose answer is a list that may be absent.
bool canAnswerNothing(const std::string& name);

// The decimal text of a score, the form Game Center shows for a leaderboard without a format.
std::string defaultFormattedScore(int64_t score);

// Whether the access point exists on that system: GKAccessPoint came with macOS 11.
bool hasAccessPointClass(const OSVersion& version);
// Whether the Game Center view controller is deprecated on that system ("Replaced by GKAccessPoint",
// macOS 26): this world's dialog controller then puts none on screen.
bool isGameCenterViewControllerRetired(const OSVersion& version);

}  // namespace platform::sim
