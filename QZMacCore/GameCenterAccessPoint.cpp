#include "QZMacCore/GameCenterAccessPoint.h"
#include "QZMacCore/ThreadGuard.h"

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "platform/Platform.h"

namespace qz {

std::shared_ptr<GameCenterAccessPoint> s_gameCenterAccessPoint;
// Follows the pointer above with a delay: during the present call the pointer is already set while
// this is still false.
bool s_isGameCenterViewControllerPresenting = false;

namespace {

constexpr int64_t kViewStateDefault = -1;
constexpr int64_t kViewStateAchievements = 1;

constexpr const char* kDidNotAllocate = "GameCenterController did not allocate and initialise.";

void LogAccessPointUnavailable() {
    QZOutput::LogRefusal(
        kPluginErrorNotSupported,
        "Device is not on macOS 11 or greater so GameCenter access point can't be available.");
}

// The access point's frame as the screen sees it: the platform's frame passed through the screen
// conversion of the parent window the access point has now; the zero rectangle without one.
platform::Rect AccessPointScreenFrame() {
    auto accessPoint = platform::current().sharedAccessPoint();
    // With no access point the getters read 0.0, which differs from the -1.0 they give on an older
    // system.
    if (!accessPoint) return {};
    const platform::Rect frame = accessPoint->frameInScreenCoordinates();
    auto window = accessPoint->parentWindow();
    if (!window) return {};
    return window->convertRectToScreen(frame);
}

// The geometry getters share one shape: -1.0 before macOS 11, else one component of the frame.
template <class Component>
float AccessPointGeometry(Component component) {
    if (!IsMacOS11OrLater()) {
        LogAccessPointUnavailable();
        return -1.0f;
    }
    return static_cast<float>(component(AccessPointScreenFrame()));
}

}  // namespace

// The view controller and its delegate are deprecated from macOS 26, "Replaced by GKAccessPoint", and
// reported to show nothing there.
bool OpensDashboardThroughAccessPoint() { return IsSystemAtLeast(26, 0, 0); }

platform::GameCenterViewControllerPtr NewGameCenterViewController(int64_t viewState) {
    platform::Platform& p = platform::current();
    if (IsMacOS11OrLater()) return p.newGameCenterViewControllerWithState(viewState);
    auto viewController = p.newGameCenterViewController();
    if (viewController) viewController->setViewState(viewState);
    return viewController;
}

void GameCenterAccessPoint::showGameCenter(int64_t viewState) {
    platform::Platform& p = platform::current();
    auto localPlayer = p.localPlayer();
    if (!localPlayer || !localPlayer->isAuthenticated()) {
        QZOutput::LogRefusal(kPluginErrorNotAuthenticated,
                             "Player is not authenticated, so GameCenter can't be shown.");
        return;
    }
    if (s_gameCenterAccessPoint) {
        QZOutput::LogError("GameCenter is already shown.");
        return;
    }

    if (OpensDashboardThroughAccessPoint()) {
        auto accessPoint = p.sharedAccessPoint();
        if (!accessPoint) {
            QZOutput::LogError(kDidNotAllocate);
            return;
        }
        auto presenter = std::make_shared<GameCenterAccessPoint>();
        presenter->m_accessPoint = accessPoint;
        s_gameCenterAccessPoint = presenter;
        accessPoint->addIsPresentingGameCenterObserver(presenter);
        // A dashboard the player opened from the access point already counts as ours to see close.
        presenter->m_sawPresenting = accessPoint->isPresentingGameCenter();
        // The trigger's handler only says the dashboard appeared; the observation says when it closes.
        accessPoint->triggerAccessPointWithState(viewState, nullptr);
        QZOutput::Log("GameCenter shown.");
        s_isGameCenterViewControllerPresenting = true;
        return;
    }

    auto viewController = NewGameCenterViewController(viewState);
    if (!viewController) {
        QZOutput::LogError(kDidNotAllocate);
        return;
    }

    s_gameCenterAccessPoint = std::make_shared<GameCenterAccessPoint>();
    viewController->setGameCenterDelegate(s_gameCenterAccessPoint);

    if (auto dialogController = p.sharedDialogController()) {
        dialogController->setParentWindow(p.mainWindow());
        // Whether the platform put the view on screen is not ours to judge; its delegate call ends it.
        (void)dialogController->presentViewController(viewController);
    }

    QZOutput::Log("GameCenter shown.");
    s_isGameCenterViewControllerPresenting = true;
}

GameCenterAccessPoint::~GameCenterAccessPoint() {
    // Also when the module is reset with a triggered dashboard still up.
    if (m_accessPoint) m_accessPoint->removeIsPresentingGameCenterObserver(this);
}

void GameCenterAccessPoint::gameCenterViewControllerDidFinish(const platform::GameCenterViewControllerPtr&) {
    // Dropping s_gameCenterAccessPoint below may release the last owner of this instance; keep it
    // alive until the callback has returned whatever the caller holds.
    const std::shared_ptr<GameCenterAccessPoint> self = weak_from_this().lock();

    QZOutput::Log("GameCenter hidden.");
    // Both globals are cleared before the dismissal, so code that runs during it already finds no
    // dashboard recorded and may show a new one.
    s_gameCenterAccessPoint.reset();
    s_isGameCenterViewControllerPresenting = false;
    if (auto dialogController = platform::current().sharedDialogController()) dialogController->dismiss(this);
}

void GameCenterAccessPoint::accessPointIsPresentingGameCenterDidChange(bool isPresentingGameCenter) {
    if (isPresentingGameCenter) {
        m_sawPresenting = true;
        return;
    }
    // A false before the dashboard appeared is not its end; nor is a change heard by a presenter that is
    // no longer the one on screen.
    if (!m_sawPresenting || s_gameCenterAccessPoint.get() != this) return;
    endPresentation();
}

void GameCenterAccessPoint::endPresentation() {
    const std::shared_ptr<GameCenterAccessPoint> self = weak_from_this().lock();
    m_accessPoint->removeIsPresentingGameCenterObserver(this);
    m_accessPoint.reset();
    QZOutput::Log("GameCenter hidden.");
    s_gameCenterAccessPoint.reset();
    s_isGameCenterViewControllerPresenting = false;
}

// Clears only the record of the presentation; it does not ask the platform to dismiss a view.
void ResetAccessPointState() {
    s_gameCenterAccessPoint.reset();
    s_isGameCenterViewControllerPresenting = false;
}

}  // namespace qz

using qz::QZOutput;

extern "C" {

void Unity_ShowGameCenter(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::GameCenterAccessPoint::showGameCenter(qz::kViewStateDefault);
}

void Unity_ShowAchievements(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::GameCenterAccessPoint::showGameCenter(qz::kViewStateAchievements);
}

uint8_t Unity_IsPresentingGameCenter(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::s_isGameCenterViewControllerPresenting ? 1 : 0;
}

uint8_t Unity_IsAccessPointAvailable(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::IsMacOS11OrLater() ? 1 : 0;
}

void Unity_ShowAccessPoint(int32_t location, uint8_t showHighlights) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::IsMacOS11OrLater()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotSupported,
            "Device is not on macOS 11 or greater so GameCenter access point can't be shown.");
        return;
    }
    if (Unity_IsAccessPointShown()) {
        QZOutput::LogError("GameCenter access point is already shown.");
        return;
    }
    platform::Platform& p = platform::current();
    auto accessPoint = p.sharedAccessPoint();
    if (!accessPoint) return;
    accessPoint->setParentWindow(p.mainWindow());
    accessPoint->setLocation(static_cast<int64_t>(location));
    accessPoint->setShowHighlights(showHighlights != 0);
    accessPoint->setActive(true);
}

uint8_t Unity_IsAccessPointShown(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    if (!qz::IsMacOS11OrLater()) {
        qz::LogAccessPointUnavailable();
        return 0;
    }
    auto accessPoint = platform::current().sharedAccessPoint();
    return accessPoint && accessPoint->isActive() ? 1 : 0;
}

void Unity_HideAccessPoint(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::IsMacOS11OrLater()) {
        QZOutput::LogRefusal(
            qz::kPluginErrorNotSupported,
            "Device is not on macOS 11 or greater so GameCenter access point can't be hidden.");
        return;
    }
    if (!Unity_IsAccessPointShown()) {
        QZOutput::LogError("GameCenter access point is already hidden.");
        return;
    }
    // Parent window, location and highlights stay as they were.
    if (auto accessPoint = platform::current().sharedAccessPoint()) accessPoint->setActive(false);
}

void Unity_SetShowHighlights(uint8_t showHighlights) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    if (!qz::IsMacOS11OrLater()) {
        qz::LogAccessPointUnavailable();
        return;
    }
    if (auto accessPoint = platform::current().sharedAccessPoint())
        accessPoint->setShowHighlights(showHighlights != 0);
}

float Unity_GetAccessPointOriginX(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::AccessPointGeometry([](const platform::Rect& r) { return r.x; });
}

float Unity_GetAccessPointOriginY(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::AccessPointGeometry([](const platform::Rect& r) { return r.y; });
}

float Unity_GetAccessPointSizeWidth(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::AccessPointGeometry([](const platform::Rect& r) { return r.width; });
}

float Unity_GetAccessPointSizeHeight(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    return qz::AccessPointGeometry([](const platform::Rect& r) { return r.height; });
}

}  // extern "C"
