#pragma once
// The platform objects of the simulated world: players, leaderboards, entries, scores, queries,
// achievements, view controllers, the dialog controller, the access point and the main window.
// Each keeps its world alive; once another world has replaced that one, the object answers as a
// signed-out, empty world does.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/World.h"

namespace platform::sim {

// ---- Players --------------------------------------------------------------------------------

template <class Base>
class PlayerObject : public Base {
public:
    // The arguments are taken by value and moved in, so the player has its own copy of the info:
    // later edits to the caller's PlayerInfo do not show here, and updates must go through info().
    PlayerObject(std::shared_ptr<World> world, std::string key, PlayerInfo info)
        : m_world(std::move(world)), m_key(std::move(key)), m_info(std::move(info)) {}

    std::optional<std::string> gamePlayerID() const override { return m_info.gamePlayerID; }
    std::optional<std::string> teamPlayerID() const override { return m_info.teamPlayerID; }
    std::optional<std::string> playerID() const override { return m_info.playerID; }
    std::optional<std::string> alias() const override { return m_info.alias; }
    std::optional<std::string> displayName() const override { return m_info.displayName; }
    void loadPhotoForSize(int64_t photoSize, ImageHandler completionHandler) override;

    const std::string& key() const { return m_key; }
    // Gives write access to the live record. The id and name getters read it on every call, so a
    // change is visible at once to whoever holds the player, but nothing is notified by the
    // assignment itself.
    PlayerInfo& info() { return m_info; }
    const PlayerInfo& info() const { return m_info; }
    // Whether any of the player's ids is that text.
    bool hasId(const std::string& id) const {
        // An id held as an unset optional equals no text, not even an empty one, so a player
        // without a playerID is not matched by "" on that account. The key takes part in the match
        // although it is not one of the interface's ids.
        return m_key == id || m_info.gamePlayerID == id || m_info.teamPlayerID == id || m_info.playerID == id;
    }
    // The sender of the player-changed notification: the player object as the plug-in holds it.
    const void* sender() const { return static_cast<const Player*>(this); }

protected:
    std::shared_ptr<World> m_world;
    std::string m_key;
    PlayerInfo m_info;
};

// These two declarations stop each including source from instantiating the template itself. One
// source file must hold the matching explicit instantiations, and a further Base needs its own
// pair, because loadPhotoForSize has no body in this header.
extern template class PlayerObject<Player>;
// LocalPlayer has to derive from Player: sender() casts to const Player*, so that the address is
// that of the Player part whichever Base is used.
extern template class PlayerObject<LocalPlayer>;

class SimPlayer : public PlayerObject<Player> {
public:
    using PlayerObject::PlayerObject;
};

enum class SignInMode { Silent, ViewController, Error, Never };

const char* signInModeName(SignInMode mode);

class SimLocalPlayer : public PlayerObject<LocalPlayer> {
public:
    using PlayerObject::PlayerObject;

    bool isAuthenticated() const override { return authenticated; }
    bool isUnderage() const override { return underage; }
    bool isMultiplayerGamingRestricted() const override { return multiplayerGamingRestricted; }
    bool isPersonalizedCommunicationRestricted() const override { return personalizedCommunicationRestricted; }
    void setAuthenticateHandler(AuthenticateHandler handler) override;
    void fetchItemsForIdentityVerificationSignature(IdentityVerificationHandler completionHandler) override;
    void generateIdentityVerificationSignature(IdentityVerificationHandler completionHandler) override;
    // Friends.cpp
    void loadFriendsAuthorizationStatus(FriendsAuthorizationStatusHandler completionHandler) override;
    void loadFriends(PlayersHandler completionHandler) override;
    void loadFriendsWithIdentifiers(const std::vector<std::string>& identifiers,
                                    PlayersHandler completionHandler) override;
    void loadRecentPlayers(PlayersHandler completionHandler) override;
    void loadChallengableFriends(PlayersHandler completionHandler) override;

    // Saved games and the listener registration (SavedGames.cpp).
    void fetchSavedGames(SavedGamesHandler completionHandler) override;
    void saveGameData(DataPtr data, const std::string& name, SavedGameHandler completionHandler) override;
    void deleteSavedGamesWithName(const std::string& name, ErrorHandler completionHandler) override;
    void resolveConflictingSavedGames(const std::vector<SavedGamePtr>& conflictingSavedGames, DataPtr data,
                                      SavedGamesHandler completionHandler) override;
    void registerListener(std::weak_ptr<LocalPlayerListener> listener) override;
    void unregisterListener(const LocalPlayerListener* listener) override;

    // Queues a run of the installed handler (the one installed when it runs); `prepare` runs first,
    // at that moment, and gives the view controller and error the handler receives.
    void queueHandlerRun(std::function<std::pair<ViewControllerPtr, ErrorPtr>()> prepare);
    // False until a handler is stored, and also false when the stored one is an empty function, so
    // it tells whether there is something callable.
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    // The player starts out signed in and unrestricted; a scenario that needs a signed-out start
    // has to clear this flag first.
    bool authenticated = true;
    bool underage = false;
    bool multiplayerGamingRestricted = false;
    bool personalizedCommunicationRestricted = false;
    SignInMode signIn = SignInMode::Silent;
    ErrorPtr signInError;  // the error of the "error" sign-in mode and of failSignIn without one
    IdentityVerification identity;

private:
    void verify(const char* operation, IdentityVerificationHandler completionHandler,
                const std::optional<std::string>& signedID);

    AuthenticateHandler m_handler;
};

// ---- Leaderboards ---------------------------------------------------------------------------

class SimLeaderboardEntry : public LeaderboardEntry {
public:
    // The record is copied, so an entry keeps its score and date even if the source record changes
    // later. The rank is handed in because it depends on the other records and cannot be derived
    // from this one.
    SimLeaderboardEntry(const ScoreRecord& record, int64_t rank, PlayerPtr player)
        : m_record(record), m_rank(rank), m_player(std::move(player)) {}
    uint64_t context() const override { return m_record.context; }
    OptionalDate date() const override { return m_record.date; }
    std::optional<std::string> formattedScore() const override { return m_record.formattedScore; }
    int64_t rank() const override { return m_rank; }
    int64_t score() const override { return m_record.score; }
    PlayerPtr player() const override { return m_player; }

private:
    ScoreRecord m_record;
    int64_t m_rank;
    PlayerPtr m_player;
};

// One occurrence of a leaderboard, as Game Center hands it out: its properties are fixed when it is
// loaded (a fresh object per load), its operations reach the world's data.
class SimLeaderboard : public Leaderboard {
public:
    SimLeaderboard(std::shared_ptr<World> world, const LeaderboardInfo& info, const Occurrence& occurrence);

    // This and identifier() return the same text, and neither is ever unset, unlike the title and
    // group.
    std::optional<std::string> baseLeaderboardID() const override { return m_id; }
    std::optional<std::string> identifier() const override { return m_id; }
    std::optional<std::string> title() const override { return m_title; }
    std::optional<std::string> groupIdentifier() const override { return m_groupIdentifier; }
    int64_t type() const override { return m_type; }
    OptionalDate startDate() const override { return m_startDate; }
    OptionalDate nextStartDate() const override { return m_nextStartDate; }
    double duration() const override { return m_duration; }

    void loadPreviousOccurrence(LeaderboardHandler completionHandler) override;
    void loadImage(ImageHandler completionHandler) override;
    void submitScore(int64_t score, uint64_t context, const PlayerPtr& player, ErrorHandler completionHandler) override;
    void loadEntriesForPlayerScope(int64_t playerScope, int64_t timeScope, Range range,
                                   EntriesForPlayerScopeHandler completionHandler) override;
    void loadEntriesForPlayers(const std::vector<PlayerPtr>& players, int64_t timeScope,
                               EntriesForPlayersHandler completionHandler) override;

    uint64_t serial() const { return m_serial; }

private:
    std::shared_ptr<World> m_world;
    std::string m_id;
    std::optional<std::string> m_title;
    std::optional<std::string> m_groupIdentifier;
    // This member, m_duration and m_serial have no default value, so the constructor must set all
    // three before a getter reads them.
    int64_t m_type;
    OptionalDate m_startDate;
    OptionalDate m_nextStartDate;
    double m_duration;
    uint64_t m_serial;
};

class SimScore : public Score {
public:
    // Makes a score that has a player and a date but no result yet: context, value and rank stay 0
    // and the formatted text stays unset until something fills them.
    SimScore(std::string leaderboardIdentifier, PlayerPtr player, Date date)
        : m_leaderboardIdentifier(std::move(leaderboardIdentifier)), m_player(std::move(player)), m_date(date) {}
    SimScore(std::string leaderboardIdentifier, const ScoreRecord& record, int64_t rank, PlayerPtr player);

    std::string leaderboardIdentifier() const override { return m_leaderboardIdentifier; }
    void setContext(uint64_t context) override { m_context = context; }
    // Only the number changes. After setValue(1500) on a new score, value() gives 1500 while
    // formattedValue() is still unset and rank() is still 0.
    void setValue(int64_t value) override { m_value = value; }
    uint64_t context() const override { return m_context; }
    int64_t value() const override { return m_value; }
    std::optional<std::string> formattedValue() const override { return m_formattedValue; }
    int64_t rank() const override { return m_rank; }
    OptionalDate date() const override { return m_date; }
    PlayerPtr player() const override { return m_player; }

private:
    std::string m_leaderboardIdentifier;
    PlayerPtr m_player;
    uint64_t m_context = 0;
    int64_t m_value = 0;
    std::optional<std::string> m_formattedValue;
    int64_t m_rank = 0;
    OptionalDate m_date;
};

class SimLeaderboardQuery : public LeaderboardQuery {
public:
    // An absent player list and an empty one are different states, and the optional keeps them
    // apart.
    SimLeaderboardQuery(std::shared_ptr<World> world, std::optional<std::vector<PlayerPtr>> players)
        : m_world(std::move(world)), m_players(std::move(players)) {}

    void setPlayerScope(int64_t playerScope) override { m_playerScope = playerScope; }
    void setTimeScope(int64_t timeScope) override { m_timeScope = timeScope; }
    void setIdentifier(const std::string& identifier) override { m_identifier = identifier; }
    void setRange(Range range) override { m_range = range; }
    void loadScores(ScoresHandler completionHandler) override;
    // The dereference needs no check, because the member's initializer creates the cell for every
    // query; it reads 0 until a value is written to it.
    uint64_t maxRange() const override { return *m_maxRangeCell; }

private:
    std::shared_ptr<World> m_world;
    std::optional<std::vector<PlayerPtr>> m_players;
    int64_t m_playerScope = 0;
    // The defaults of the scopes and the range stay in force for a query whose setters are not
    // called; the identifier, in contrast, starts unset.
    int64_t m_timeScope = 2;
    std::optional<std::string> m_identifier;
    Range m_range{1, 10};
    // A shared cell rather than a plain number: code that copies the pointer can write the value
    // later, and maxRange() sees it, without having to keep the query itself alive.
    std::shared_ptr<uint64_t> m_maxRangeCell = std::make_shared<uint64_t>(0);
};

// ---- Achievements ---------------------------------------------------------------------------

class SimAchievement : public Achievement {
public:
    SimAchievement(std::string identifier, Date lastReportedDate, PlayerPtr player)
        : m_identifier(std::move(identifier)), m_date(lastReportedDate), m_player(std::move(player)) {}
    std::string identifier() const override { return m_identifier; }
    void setPercentComplete(double percentComplete) override { m_percentComplete = percentComplete; }
    double percentComplete() const override { return m_percentComplete; }
    void setShowsCompletionBanner(bool showsCompletionBanner) override { m_banner = showsCompletionBanner; }
    bool showsCompletionBanner() const override { return m_banner; }
    bool isCompleted() const override { return m_percentComplete == 100.0; }
    OptionalDate lastReportedDate() const override { return m_date; }
    PlayerPtr player() const override { return m_player; }

private:
    std::string m_identifier;
    double m_percentComplete = 0;
    bool m_banner = false;
    Date m_date = 0;
    PlayerPtr m_player;
};

// A description as loaded: the world's facts at the load, the hidden flag as the local player's
// progress left it, the later members gated by the system version when they are read.
class SimAchievementDescription : public AchievementDescription {
public:
    SimAchievementDescription(std::shared_ptr<World> world, AchievementInfo info, bool hidden)
        : m_world(std::move(world)), m_info(std::move(info)), m_hidden(hidden) {}
    std::optional<std::string> identifier() const override { return m_info.id; }
    std::optional<std::string> groupIdentifier() const override { return m_info.groupIdentifier; }
    std::optional<std::string> title() const override { return m_info.title; }
    std::optional<std::string> achievedDescription() const override { return m_info.achievedDescription; }
    std::optional<std::string> unachievedDescription() const override { return m_info.unachievedDescription; }
    int64_t maximumPoints() const override { return m_info.maximumPoints; }
    bool isHidden() const override { return m_hidden; }
    bool isReplayable() const override { return m_info.replayable; }
    std::optional<double> rarityPercent() const override;
    std::optional<int64_t> releaseState() const override;
    std::optional<std::string> activityIdentifier() const override;
    std::optional<std::vector<std::pair<std::string, std::string>>> activityProperties() const override;
    void loadImage(ImageHandler completionHandler) override;

private:
    bool since(int major, int minor) const;

    std::shared_ptr<World> m_world;
    AchievementInfo m_info;
    bool m_hidden;
};

// ---- Windows and presentation ----------------------------------------------------------------

// Presents over itself into the world's list of views on screen.
class SimViewController : public ViewController {
public:
    explicit SimViewController(std::shared_ptr<World> world) : m_world(std::move(world)) {}
    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override;

protected:
    std::shared_ptr<World> m_world;
};

// The view controller Game Center hands to the authenticate handler when the player must sign in.
class SimSignInViewController : public SimViewController {
public:
    using SimViewController::SimViewController;
};

class SimGameCenterViewController : public GameCenterViewController {
public:
    // initWithState: gives the state at once; alloc init leaves the default for setViewState.
    explicit SimGameCenterViewController(std::shared_ptr<World> world,
                                         std::optional<int64_t> initialState = std::nullopt)
        : m_world(std::move(world)),
          m_viewState(initialState.value_or(-1)),
          m_madeWithState(initialState.has_value()) {}
    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override;
    void setViewState(int64_t viewState) override { m_viewState = viewState; }
    int64_t viewState() const override { return m_viewState; }
    void setGameCenterDelegate(std::weak_ptr<GameCenterControllerDelegate> delegate) override {
        m_delegate = std::move(delegate);
    }
    std::weak_ptr<GameCenterControllerDelegate> delegate() const { return m_delegate; }
    bool madeWithState() const { return m_madeWithState; }

private:
    std::shared_ptr<World> m_world;
    int64_t m_viewState = -1;
    bool m_madeWithState = false;
    std::weak_ptr<GameCenterControllerDelegate> m_delegate;
};

class SimWindow : public Window {
public:
    SimWindow(std::shared_ptr<World> world, Rect frame, bool withContentViewController);
    // May be null, and is so after detach().
    std::shared_ptr<ViewController> contentViewController() override { return m_content; }
    // Window coordinates to screen coordinates: offset by the window's origin.
    Rect convertRectToScreen(const Rect& rect) override {
        // With the window's origin at (100, 50), the rect {10, 20, 30, 40} becomes {110, 70, 30,
        // 40}: the size is untouched and the y axis is not flipped.
        return {rect.x + m_frame.x, rect.y + m_frame.y, rect.width, rect.height};
    }
    const Rect& frame() const { return m_frame; }
    // Later conversions use the new origin; rects already converted are not updated.
    void setFrame(const Rect& frame) { m_frame = frame; }
    // Breaks the chain of ownership from the window to its content controller, which in a
    // SimViewController goes on to the world. It is final, since no method puts a content
    // controller back.
    void detach() { m_content.reset(); }

private:
    Rect m_frame;
    std::shared_ptr<ViewController> m_content;
};

class SimDialogController : public DialogController {
public:
    explicit SimDialogController(std::shared_ptr<World> world) : m_world(std::move(world)) {}
    void setParentWindow(const WindowPtr& window) override { m_parent = window; }
    WindowPtr parentWindow() const override { return m_parent; }
    // Shows one view at a time: false while another is up, or for a view controller not of this world.
    bool presentViewController(const ViewControllerPtr& viewController) override;
    void dismiss(const void* sender) override;
    // Only the link to the parent goes; a view that is up is not dismissed by this.
    void detach() { m_parent.reset(); }

private:
    std::shared_ptr<World> m_world;
    WindowPtr m_parent;
};

class SimAccessPoint : public AccessPoint {
public:
    SimAccessPoint(std::shared_ptr<World> world, Rect frame) : m_world(std::move(world)), m_frame(frame) {}
    void setParentWindow(const WindowPtr& window) override { m_parent = window; }
    WindowPtr parentWindow() const override { return m_parent; }
    void setLocation(int64_t location) override { m_location = location; }
    int64_t location() const override { return m_location; }
    void setShowHighlights(bool showHighlights) override { m_showHighlights = showHighlights; }
    bool showHighlights() const override { return m_showHighlights; }
    void setActive(bool active) override { m_active = active; }
    bool isActive() const override { return m_active; }
    Rect frameInScreenCoordinates() const override { return m_frame; }

    // Puts the dashboard on screen at once and tells the observers; the handler runs at the next pump.
    // A trigger while it is up leaves it on the page it shows.
    void triggerAccessPointWithState(int64_t state, std::function<void()> handler) override;
    bool isPresentingGameCenter() const override { return m_presentingGameCenter; }
    void addIsPresentingGameCenterObserver(std::weak_ptr<AccessPointObserver> observer) override;
    void removeIsPresentingGameCenterObserver(const AccessPointObserver* observer) override;

    // The player closes the dashboard: off the screen, then the observers hear of it.
    void closeGameCenter();

    void setFrame(const Rect& frame) { m_frame = frame; }
    void detach() {
        m_parent.reset();
        m_world.reset();
        m_observers.clear();
    }

private:
    void setPresentingGameCenter(bool presenting);

    std::shared_ptr<World> m_world;
    Rect m_frame;
    bool m_presentingGameCenter = false;
    std::vector<std::weak_ptr<AccessPointObserver>> m_observers;
    WindowPtr m_parent;
    int64_t m_location = 0;
    bool m_showHighlights = false;
    bool m_active = false;
};

}  // namespace platform::sim
