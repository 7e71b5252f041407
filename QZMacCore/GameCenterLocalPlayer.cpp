// The local-player module: sign-in through the platform's authenticate handler, the signed-in player's
// facts, the registry players' properties joins and photo loading. Reports on the local-player channel.

#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ThreadGuard.h"

#include <cstring>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterAchievements.h"
#include "QZMacCore/GameCenterFriends.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZLogin.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/RequestErrors.h"
#include "platform/Base64.h"
#include "platform/Platform.h"

namespace qz {

// Bridges a Unity host to the platform's local player through exported C functions that work on
// shared globals. The host first initialises with a callback and a separator, then registers the
// authenticate handler; each signed-in run of that handler puts the current player in the
// registry, where property joins and photo loads look players up. Plain facts such as the player
// ID or the underage flag are returned directly, while sign-in, photo and achievement results
// travel back as named events through the stored callback. Deinitialising empties the registry,
// and the functions that need the module refuse until the next initialise.
HostEventCallback m_unityGameCenterLocalPlayerCallback = nullptr;
// Copied from the host at initialise and absent again after deinitialise; an empty separator is
// accepted, only a null one is refused.
std::optional<std::string> m_gameCenterLocalPlayerSeparator;
// The ID under which the authenticate handler last registered the local player. While it is set
// the registry will not let that player go, so code that wants the player removed clears it first,
// as the handler and deinitialise both do.
std::optional<std::string> m_localPlayerGamePlayerID;

namespace {

// The initialised marker; it carries no data.
std::shared_ptr<GameCenterLocalPlayer> m_gameCenterLocalPlayer;
// Gates the handler at run time, separately from its installation on the platform: true from
// registration until unregistration or a full state reset.
bool m_isAuthenticateHandlerRegistered = false;
// The image of the latest load that ended without an error, kept for the two pixel-size getters.
// It is null before the first such load and also after one that brought no image.
platform::ImagePtr m_lastLoadedPhotoForSize;

}  // namespace

// The callback is read from the global at each send, not captured when a request starts. A
// completion that arrives late therefore reports to whichever callback the latest successful
// initialise stored, and deinitialise leaves that callback in place.
void SendLocalPlayerEvent(const char* eventName, const std::string& payload) {
    request_errors::ObserveEvent(RequestChannel::LocalPlayer, eventName, payload.c_str());
    SendEvent(m_unityGameCenterLocalPlayerCallback, eventName, payload);
}

// The same test as isInitialised below, with external linkage so that other modules can ask it.
bool IsLocalPlayerModuleInitialised() {
    return m_gameCenterLocalPlayer != nullptr;
}

namespace {

// Fetched afresh at each use, as the platform's GKLocalPlayer localPlayer.
platform::LocalPlayerPtr localPlayer() {
    return platform::current().localPlayer();
}

// A null player counts as signed out, so after a true answer the caller may dereference the player
// without a null check of its own.
bool isSignedIn(const platform::LocalPlayerPtr& player) {
    return player && player->isAuthenticated();
}

// Only the marker's presence counts. Initialise creates it as its last change of state and
// deinitialise drops it first.
bool isInitialised() {
    return m_gameCenterLocalPlayer != nullptr;
}

// String results of this module: strdup copies of the UTF-8 form, null for no value.
char* copyString(const std::string& text) {
    // strdup allocates with malloc, so the copy outlives the string it came from and belongs to
    // the receiver, to be released with free. Text after an embedded NUL would be cut off.
    return strdup(text.c_str());
}
char* copyString(const std::optional<std::string>& text) {
    // An empty text still yields a valid pointer to an empty C string; only an absent value yields
    // null.
    return text ? copyString(*text) : nullptr;
}

// Needs a main window that has a content view controller. If either is missing it returns
// silently, and the authenticate handler carries on to its event just the same.
void presentSignInViewController(const platform::ViewControllerPtr& viewController) {
    platform::WindowPtr window = platform::current().mainWindow();
    if (!window) return;
    platform::ViewControllerPtr content = window->contentViewController();
    if (!content) return;
    content->presentViewControllerAsModalWindow(viewController);
}

// Runs whenever the platform needs the game's attention for sign-in or the sign-in state changed; it
// keeps no state of its own, so it may run any number of times.
void authenticateHandler(const platform::ViewControllerPtr& viewController, const platform::ErrorPtr& error) {
    // The platform keeps its handler after unregistration, so a late run must stop here, before it
    // logs, touches the registry or sends an event.
    if (!m_isAuthenticateHandlerRegistered) return;

    // An error takes precedence over a view controller. Neither case returns early: the sign-in
    // state is examined and the event sent afterwards too, so the host gets one
    // AuthenticateHandler event for each run that passes the flag check.
    if (error) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] authenticateHandler - Operation finished with an error.",
            error);
    } else if (viewController) {
        QZOutput::Log(
            "[GameCenterLocalPlayer] [Native] authenticateHandler - GameCenter login viewController is being "
            "presented.");
        presentSignInViewController(viewController);
    }
    QZOutput::Log("[GameCenterLocalPlayer] [Native] authenticateHandler - Authenticated to GC: %@.",
                  TrueFalseUpper(isSignedIn(localPlayer())));

    platform::LocalPlayerPtr player = localPlayer();
    // A run that finds nobody signed in leaves the recorded ID and its registration as they are;
    // they change at the next signed-in run or at deinitialise.
    if (isSignedIn(player)) {
        // Unprotect the previous local player so that the registry lets it go, then register the
        // current one before protecting it under its ID.
        if (m_localPlayerGamePlayerID) {
            // The copy is needed because the next line clears the global, and removePlayer must
            // see it cleared or it would keep the player. When the same player signs in twice, say
            // as A, A is removed and then added again, which also starts a fresh change observer.
            const std::optional<std::string> previous = m_localPlayerGamePlayerID;
            m_localPlayerGamePlayerID.reset();
            GameCenterLocalPlayer::removePlayer(previous);
        }
        const std::optional<std::string> gamePlayerID = GameCenterLocalPlayer::getGamePlayerID(player);
        // addPlayer keeps the first object registered under an identifier, so a leaderboard
        // entry's object already held under this ID would stay in place of this one.
        GameCenterLocalPlayer::addPlayer(player, gamePlayerID);
        m_localPlayerGamePlayerID = gamePlayerID;
    }

    // The player is fetched once more, so the payload tells the sign-in state at the moment of
    // sending.
    SendLocalPlayerEvent("AuthenticateHandler", TrueFalse(isSignedIn(localPlayer())));
}

// The game reads the photo's pixels from PNG data; base64 keeps the payload a text. A photo the
// platform cannot encode gives the empty text.
std::string photoPayload(const platform::ImagePtr& image) {
    // Encoding can fail, hence the optional. Base64 turns every 3 bytes into 4 characters, so a
    // PNG of 300 bytes becomes a payload of 400.
    std::optional<platform::Bytes> png = image->PNGRepresentation();
    if (!png) return {};
    return platform::base64Encode(png->data(), png->size());
}

// pixelsHigh or pixelsWide of the first representation; 0 when the image has none.
int32_t firstRepresentationPixels(const platform::ImagePtr& image, bool height) {
    // Pixel counts belong to a representation and can differ from the image's size in points. With
    // a first representation 256 wide and 128 high, height true gives 128 and height false gives
    // 256; later representations are ignored.
    std::vector<platform::ImageRepresentation> representations = image->representations();
    if (representations.empty()) return 0;
    return static_cast<int32_t>(height ? representations.front().pixelsHigh
                                       : representations.front().pixelsWide);
}

}  // namespace

void SendLocalPlayerChannelEvent(const char* eventName, const std::string& payload) {
    SendLocalPlayerEvent(eventName, payload);
}

// Returns this module, the achievements state and the registry to their load-time values. Unlike
// deinitialise it also forgets the callback and clears the handler flag, and it does not remove
// the players one by one.
void ResetLocalPlayerState() {
    m_unityGameCenterLocalPlayerCallback = nullptr;
    m_gameCenterLocalPlayerSeparator.reset();
    m_localPlayerGamePlayerID.reset();
    m_gameCenterLocalPlayer.reset();
    m_isAuthenticateHandlerRegistered = false;
    m_lastLoadedPhotoForSize.reset();
    ResetAchievementsState();
    ResetPlayerRegistry();
}

}  // namespace qz

using qz::GameCenterLocalPlayer;
using qz::QZOutput;

extern "C" {

void Unity_InitialiseGameCenterLocalPlayer(HostEventCallback unityCallback, const char* separator) {
    // The module's globals have no lock, so each exported function starts with this guard before
    // it reads or changes them.
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // Both arguments are checked before the initialised state and before anything is stored, so a
    // refused call leaves the module exactly as it was.
    if (unityCallback == nullptr) {
        QZOutput::LogRefusal(
            qz::kPluginErrorMissingArgument,
            "[GameCenterLocalPlayer] [Native] Unity_InitialiseGameCenterLocalPlayer - unityCallback is nil.");
        return;
    }
    if (separator == nullptr) {
        QZOutput::LogRefusal(
            qz::kPluginErrorMissingArgument,
            "[GameCenterLocalPlayer] [Native] Unity_InitialiseGameCenterLocalPlayer - separator is nil.");
        return;
    }
    // A second initialise does not replace the callback or the separator; the host has to
    // deinitialise first to change them.
    if (qz::isInitialised()) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_InitialiseGameCenterLocalPlayer - GameCenterLocalPlayer "
            "is already "
            "initialised.");
        return;
    }
    qz::m_unityGameCenterLocalPlayerCallback = unityCallback;
    // Held as a string of the module's own, so the host's buffer is not needed once this call
    // returns.
    qz::m_gameCenterLocalPlayerSeparator = qz::NSStringFromUnityString(separator);
    // Set last, when the callback and separator are in place, because from here on the other
    // exported functions accept calls.
    qz::m_gameCenterLocalPlayer = std::make_shared<GameCenterLocalPlayer>();
    QZOutput::Log(
        "[GameCenterLocalPlayer] [Native] Unity_InitialiseGameCenterLocalPlayer - Authenticated to GC: %@.",
        qz::TrueFalseUpper(qz::isSignedIn(qz::localPlayer())));
}

// Has no initialised check, so a repeated call, or one before initialise, merely resets what is
// already empty and logs completion.
void Unity_DeinitialiseGameCenterLocalPlayer(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::m_gameCenterLocalPlayer.reset();
    qz::m_gameCenterLocalPlayerSeparator.reset();
    // Dropping the photo lets its memory go; after a new initialise the pixel getters answer 0
    // until another photo is loaded.
    qz::m_lastLoadedPhotoForSize.reset();
    qz::DropAchievementsModuleState();
    // Lifts the protection of the local player, so it leaves the registry with the others.
    qz::m_localPlayerGamePlayerID.reset();
    // The registry is emptied below: the friend lists no longer hold anyone.
    qz::ForgetFriendListIdentifiers();

    // The maps do not exist until the first player is added, so a session that registered nobody
    // has nothing to empty.
    if (qz::m_players) {
        // Without an observer map there are no change observers to stop, and the players can be
        // dropped in one go.
        if (!qz::m_playerObservers) {
            qz::m_players.reset();
        } else {
            // The identifiers are copied out first because removePlayer erases from the very map
            // being walked, which would leave the iterator on a freed node.
            std::vector<std::string> identifiers;
            identifiers.reserve(qz::m_players->size());
            // The iterator returns its pair by value; binding it to a const reference keeps that
            // temporary alive for the loop body.
            for (const auto& [identifier, player] : *qz::m_players) identifiers.push_back(identifier);
            QZOutput::Log(
                "[GameCenterLocalPlayer] [Native] Unity_DeinitialiseGameCenterLocalPlayer - Removing players "
                "count "
                "'%lu'",
                static_cast<uint64_t>(identifiers.size()));
            for (const std::string& identifier : identifiers) {
                QZOutput::Log(
                    "[GameCenterLocalPlayer] [Native] Unity_DeinitialiseGameCenterLocalPlayer - Removing "
                    "player with "
                    "identifier '%@'",
                    identifier);
                // Removing players one at a time stops each one's change observer. The local
                // player goes too, since its recorded ID was cleared above.
                GameCenterLocalPlayer::removePlayer(identifier);
            }
            // Both maps go together, which puts the registry back to its state before the first
            // add.
            qz::m_playerObservers.reset();
            qz::m_players.reset();
        }
    }
    QZOutput::Log(
        "[GameCenterLocalPlayer] [Native] Unity_DeinitialiseGameCenterLocalPlayer - Deinitialisation "
        "completed.");
}

// Works for any registered player, signed in or not. All three refusals return null, so only the
// logged code tells them apart: not initialised, missing argument or not found.
char* Unity_GetPlayerPropertiesJoin(const char* identifier) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_GetPlayerPropertiesJoin - GameCenterLocalPlayer is not "
            "initialised "
            "yet.");
        return nullptr;
    }
    if (identifier == nullptr) {
        QZOutput::LogRefusal(
            qz::kPluginErrorMissingArgument,
            "[GameCenterLocalPlayer] [Native] Unity_GetPlayerPropertiesJoin - identifier is nil.");
        return nullptr;
    }
    const std::string text = qz::NSStringFromUnityString(identifier);
    platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(text);
    if (!player) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotFound,
            "[GameCenterLeaderboard] [Native] Unity_GetPlayerPropertiesJoin - Player not found with "
            "identifier:%@.",
            text);
        return nullptr;
    }
    return qz::copyString(GameCenterLocalPlayer::playerToPlayerPropertiesJoin(player));
}

// A signed-in player whom nothing has registered yet gets null and a not-found refusal here, while
// Unity_GamePlayerID already answers, as it asks the platform and not the registry.
char* Unity_GetLocalPlayerPropertiesJoin(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_GetLocalPlayerPropertiesJoin - GameCenterLocalPlayer is "
            "not "
            "initialised yet.");
        return nullptr;
    }
    // No sign-in check: the answer follows the registry, which the authenticate handler fills.
    const std::optional<std::string> gamePlayerID = GameCenterLocalPlayer::getGamePlayerID(qz::localPlayer());
    platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(gamePlayerID);
    if (!player) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotFound,
            "[GameCenterLocalPlayer] [Native] Unity_GetLocalPlayerPropertiesJoin - Player not found with "
            "identifier:%@.",
            gamePlayerID);
        return nullptr;
    }
    return qz::copyString(GameCenterLocalPlayer::playerToPlayerPropertiesJoin(player));
}

uint8_t Unity_Authenticated(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_Authenticated - GameCenterLocalPlayer is not initialised "
            "yet.");
        return 0;
    }
    // Asks the platform's player at each call, so the answer does not depend on the authenticate
    // handler being registered or having run.
    return qz::isSignedIn(qz::localPlayer()) ? 1 : 0;
}

char* Unity_GamePlayerID(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_GamePlayerID - GameCenterLocalPlayer is not initialised "
            "yet.");
        return nullptr;
    }
    platform::LocalPlayerPtr player = qz::localPlayer();
    // Being signed out is an ordinary answer, so it returns null without a log entry, unlike the
    // uninitialised case.
    if (!qz::isSignedIn(player)) return nullptr;
    return qz::copyString(GameCenterLocalPlayer::getGamePlayerID(player));
}

uint8_t Unity_Underage(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_Underage - GameCenterLocalPlayer is not initialised "
            "yet.");
        return 1;
    }
    platform::LocalPlayerPtr player = qz::localPlayer();
    // Nothing is known about a player who is not signed in, so the stricter answer, 1, is given,
    // as in the uninitialised case.
    if (!qz::isSignedIn(player)) return 1;
    return player->isUnderage() ? 1 : 0;
}

uint8_t Unity_MultiplayerGamingRestricted(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_MultiplayerGamingRestricted - GameCenterLocalPlayer is "
            "not "
            "initialised yet.");
        return 1;
    }
    platform::LocalPlayerPtr player = qz::localPlayer();
    if (!qz::isSignedIn(player)) return 1;
    // The property exists from macOS 10.15 on, so the version is tested before the player is
    // asked. On 10.14.6 the answer is 1 without a call.
    if (!qz::IsSystemAtLeast(10, 15, 0)) return 1;
    return player->isMultiplayerGamingRestricted() ? 1 : 0;
}

uint8_t Unity_PersonalisedCommunicationRestricted(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(qz::kPluginErrorNotInitialized,
                             "[GameCenterLocalPlayer] [Native] Unity_PersonalisedCommunicationRestricted - "
                             "GameCenterLocalPlayer is not "
                             "initialised yet.");
        return 1;
    }
    platform::LocalPlayerPtr player = qz::localPlayer();
    if (!qz::isSignedIn(player)) return 1;
    // This property came with macOS 11, one step later than the multiplayer one: on 10.15.7 that
    // function asks the player, while this one answers 1.
    if (!qz::IsMacOS11OrLater()) return 1;
    return player->isPersonalizedCommunicationRestricted() ? 1 : 0;
}

void Unity_RegisterAuthenticateHandler(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_RegisterAuthenticateHandler - GameCenterLocalPlayer is "
            "not "
            "initialised yet.");
        return;
    }
    // A second registration leaves the installed handler alone and does not start sign-in again.
    if (qz::m_isAuthenticateHandlerRegistered) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_RegisterAuthenticateHandler - Authenticate handler is "
            "already "
            "registered.");
        return;
    }
    // Set before the handler is installed, because a run triggered during installation would find
    // the flag clear and return without doing anything.
    qz::m_isAuthenticateHandlerRegistered = true;
    // Installing the handler is what starts sign-in.
    if (platform::LocalPlayerPtr player = qz::localPlayer()) {
        // The lambda captures nothing, so it can stay installed for the life of the process
        // without holding on to module state.
        player->setAuthenticateHandler(
            [](platform::ViewControllerPtr viewController, platform::ErrorPtr error) {
                qz::authenticateHandler(viewController, error);
            });
    }
}

void Unity_UnregisterAuthenticateHandler(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_UnregisterAuthenticateHandler - GameCenterLocalPlayer is "
            "not "
            "initialised yet.");
        return;
    }
    // Unregistering twice, or before registering, logs an error and changes nothing.
    if (!qz::m_isAuthenticateHandlerRegistered) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_UnregisterAuthenticateHandler - Authenticate handler is "
            "not "
            "registered.");
        return;
    }
    // The handler stays installed on the platform and does nothing while the flag is clear.
    qz::m_isAuthenticateHandlerRegistered = false;
}

void Unity_LoadPhotoForSize(int32_t hashCode, int64_t photoSize, const char* identifier) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // Sent before any check so that the events that follow, a refusal's completion included, can
    // be matched to this request.
    qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - GameCenterLocalPlayer is not "
            "initialised yet.");
        // Refusals report completion as well, so a host waiting on this hash code is not left
        // without an end to the request.
        qz::SendLocalPlayerEvent("LoadPhotoForSizeCompleted", "false");
        return;
    }
    if (identifier == nullptr) {
        QZOutput::LogRefusal(qz::kPluginErrorMissingArgument,
                             "[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - identifier is nil.");
        qz::SendLocalPlayerEvent("LoadPhotoForSizeCompleted", "false");
        return;
    }
    const std::string text = qz::NSStringFromUnityString(identifier);
    platform::PlayerPtr player = GameCenterLocalPlayer::findPlayer(text);
    if (!player) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotFound,
            "[GameCenterLocalPlayer] [Native] Unity_LoadPhotoForSize - Player not found with identifier:%@.",
            text);
        qz::SendLocalPlayerEvent("LoadPhotoForSizeCompleted", "false");
        return;
    }
    // The completion checks no initialisation: a photo that arrives after deinitialise is still delivered.
    player->loadPhotoForSize(photoSize, [hashCode](platform::ImagePtr image, platform::ErrorPtr error) {
        // Sent again because other requests may have announced theirs meanwhile. If request 7
        // starts, then request 8, and the photo for 7 arrives, the last code sent would otherwise
        // still be that of 8.
        qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
        // A failed load leaves the stored photo alone, so the pixel getters go on describing the
        // previous one.
        if (error) {
            QZOutput::LogError(
                "[GameCenterLocalPlayer] [Native] loadPhotoForSize - Operation finished with an error.",
                error);
            qz::SendLocalPlayerEvent("LoadPhotoForSizeCompleted", "false");
            return;
        }
        // Stored before the events go out, so a host that asks for the pixel size while handling
        // LoadPhotoForSize gets this photo's. With overlapping loads the last to finish wins,
        // whatever order they started in.
        qz::m_lastLoadedPhotoForSize = image;
        // No image and no error still counts as success: the photo event is skipped, the stored
        // photo becomes null and completion says true. An image that cannot be encoded does send
        // the photo event, with an empty payload.
        if (image) qz::SendLocalPlayerEvent("LoadPhotoForSize", qz::photoPayload(image));
        qz::SendLocalPlayerEvent("LoadPhotoForSizeCompleted", "true");
    });
}

// Follows the same event protocol as photo loading: the hash code first, then
// ReportAchievementCompleted with true or false. percentComplete is passed on without a range
// check here.
void Unity_ReportAchievement(int32_t hashCode, const char* identifier, float percentComplete) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_ReportAchievement - GameCenterLocalPlayer is not "
            "initialised yet.");
        qz::SendLocalPlayerEvent("ReportAchievementCompleted", "false");
        return;
    }
    if (identifier == nullptr) {
        QZOutput::LogRefusal(qz::kPluginErrorMissingArgument,
                             "[GameCenterLocalPlayer] [Native] Unity_ReportAchievement - identifier is nil.");
        qz::SendLocalPlayerEvent("ReportAchievementCompleted", "false");
        return;
    }
    std::optional<qz::AchievementRefusal> refusal =
        qz::ReportAchievement(identifier, percentComplete, [hashCode](const platform::ErrorPtr& error) {
            // Announced afresh for the same reason as in photo loading: another request's code may
            // have been sent in between.
            qz::SendLocalPlayerEvent("SetHashCode", qz::HashCodeText(hashCode));
            if (error) {
                QZOutput::LogError(
                    "[GameCenterLocalPlayer] [Native] reportAchievements - Operation finished with an error.",
                    error);
                qz::SendLocalPlayerEvent("ReportAchievementCompleted", "false");
                return;
            }
            qz::SendLocalPlayerEvent("ReportAchievementCompleted", "true");
        });
    // A refusal comes back as the return value, so its completion is sent here, still under the
    // hash code announced at the start of the call.
    if (refusal) {
        QZOutput::LogRefusal(refusal->code, "[GameCenterLocalPlayer] [Native] Unity_ReportAchievement - %@",
                             std::string(refusal->description));
        qz::SendLocalPlayerEvent("ReportAchievementCompleted", "false");
    }
}

// Answers 0 when the module is not initialised, when no photo is held and when the photo has no
// representation; the first two are logged, the last is not.
int32_t Unity_GetLastPhotoForSizeLoadedPixelHeight(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotInitialized,
            "[GameCenterLocalPlayer] [Native] Unity_GetLastPhotoForSizeLoadedHeight - GameCenterLocalPlayer "
            "is not "
            "initialised yet.");
        return 0;
    }
    if (!qz::m_lastLoadedPhotoForSize) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_GetLastPhotoForSizeLoadedHeight - "
            "m_lastLoadedPhotoForSize is nil.");
        return 0;
    }
    return qz::firstRepresentationPixels(qz::m_lastLoadedPhotoForSize, true);
}

int32_t Unity_GetLastPhotoForSizeLoadedPixelWidth(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::isInitialised()) {
        QZOutput::LogRefusal(qz::kPluginErrorNotInitialized,
                             "[GameCenterLocalPlayer] [Native] Unity_GetLastPhotoForSizeLoadedPixelWidth - "
                             "GameCenterLocalPlayer is not "
                             "initialised yet.");
        return 0;
    }
    // The photo is null until a load succeeds, and firstRepresentationPixels dereferences it
    // without a check, so it must be tested here.
    if (!qz::m_lastLoadedPhotoForSize) {
        QZOutput::LogError(
            "[GameCenterLocalPlayer] [Native] Unity_GetLastPhotoForSizeLoadedPixelWidth - "
            "m_lastLoadedPhotoForSize is "
            "nil.");
        return 0;
    }
    return qz::firstRepresentationPixels(qz::m_lastLoadedPhotoForSize, false);
}

}  // extern "C"
