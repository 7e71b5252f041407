// Achievement reports and the achievements page of the login module.

#include <memory>
#include <vector>

#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/Format.h"
#include "QZMacCore/GameCenterAccessPoint.h"
#include "QZMacCore/QZLogin.h"
#include "QZMacCore/RequestErrors.h"
#include "platform/Platform.h"

namespace qz {

namespace {

// False as well when the platform gives no local player, so callers need only this one test.
bool IsLocalPlayerAuthenticated() {
    platform::LocalPlayerPtr player = platform::current().localPlayer();
    return player && player->isAuthenticated();
}

constexpr int64_t kAchievementsPage = 1;

}  // namespace

// Covers a helper released while its page is still up, before the close handler has deregistered
// it. The raw pointer identifies the observer, since weak_from_this() can no longer be locked
// during destruction.
AchievementHelper::~AchievementHelper() {
    if (m_accessPoint) m_accessPoint->removeIsPresentingGameCenterObserver(this);
}

// Where the dashboard opens through the access point, its end is learned by observing a flag;
// elsewhere a view controller in a dialog reports it to this object as delegate. The helper must
// already be owned by a shared_ptr, or weak_from_this() would hand out an empty pointer.
void AchievementHelper::showAchievementsUI() {
    if (!IsLocalPlayerAuthenticated()) return;
    platform::Platform& p = platform::current();
    if (OpensDashboardThroughAccessPoint()) {
        std::shared_ptr<platform::AccessPoint> accessPoint = p.sharedAccessPoint();
        if (!accessPoint) return;
        // m_accessPoint doubles as the mark that this helper is registered, so a repeated call
        // triggers the page again without adding a second observer.
        if (!m_accessPoint) {
            m_accessPoint = accessPoint;
            accessPoint->addIsPresentingGameCenterObserver(weak_from_this());
            // A dashboard that is already open counts as seen, so the next false ends it.
            m_sawPresenting = accessPoint->isPresentingGameCenter();
        }
        accessPoint->triggerAccessPointWithState(kAchievementsPage, nullptr);
        return;
    }
    platform::GameCenterViewControllerPtr viewController = NewGameCenterViewController(kAchievementsPage);
    if (!viewController) return;
    viewController->setGameCenterDelegate(weak_from_this());
    std::shared_ptr<platform::DialogController> dialog = p.sharedDialogController();
    if (!dialog) return;
    dialog->setParentWindow(p.mainWindow());
    dialog->presentViewController(viewController);
}

void AchievementHelper::gameCenterViewControllerDidFinish(
    const platform::GameCenterViewControllerPtr& /*gameCenterViewController*/) {
    // The module's reference may be the last one: stay alive until this call returns.
    std::shared_ptr<AchievementHelper> self = shared_from_this();
    // With the module's reference gone, the next QZShowAchievementPage makes a fresh helper.
    login::m_wrapper.reset();
    if (std::shared_ptr<platform::DialogController> dialog = platform::current().sharedDialogController()) {
        dialog->dismiss(self.get());
    }
}

// For the changes false, true, false, the first is ignored because nothing has appeared yet, the
// second sets m_sawPresenting, and the third ends the presentation.
void AchievementHelper::accessPointIsPresentingGameCenterDidChange(bool isPresentingGameCenter) {
    if (isPresentingGameCenter) {
        m_sawPresenting = true;
        return;
    }
    if (!m_sawPresenting) return;
    // The page closed: the same end as the delegate call, with no dialog to dismiss.
    std::shared_ptr<AchievementHelper> self = shared_from_this();
    m_accessPoint->removeIsPresentingGameCenterObserver(this);
    m_accessPoint.reset();
    m_sawPresenting = false;
    // The module may hold a different helper by now, which an unconditional reset would drop.
    if (login::m_wrapper.get() == this) login::m_wrapper.reset();
}

// A refusal is returned at once and reported is then not called; nullopt means the report was
// handed to the platform and the outcome goes to reported, with a null error on success. A null or
// invalid identifier is not refused here but passed on as empty text.
std::optional<AchievementRefusal> ReportAchievement(const char* identifier, float percentComplete,
                                                   std::function<void(const platform::ErrorPtr& error)> reported) {
    if (!IsLocalPlayerAuthenticated()) {
        return AchievementRefusal{kPluginErrorNotAuthenticated, "Player is not authenticated to GC."};
    }
    platform::Platform& p = platform::current();
    platform::AchievementPtr achievement = p.newAchievement(NSStringFromUnityString(identifier));
    if (!achievement) return AchievementRefusal{kPluginErrorFailed, "The platform gave no achievement object."};
    const double percent = percentComplete;
    // The percentage is passed on unclamped: 150 goes out as 150 and also asks for the banner,
    // while 99.5 does not.
    achievement->setPercentComplete(percent);
    // Not a number compares false: no banner.
    if (percent >= 100.0) achievement->setShowsCompletionBanner(true);
    // The completion owns the callback, so it may run after this function has returned.
    p.reportAchievements({achievement}, [reported = std::move(reported)](platform::ErrorPtr error) {
        if (error) {
            platform::current().log(
                format("GameCenter: Error in reporting achievements: %@\n", error->description()));
        }
        reported(error);
    });
    return std::nullopt;
}

}  // namespace qz

extern "C" {

// Immediate refusals and later platform errors reach the host by separate calls under the same
// name; a report without an error sends nothing from here.
void QZReportAchievement(const char* identifier, float percentComplete) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    std::optional<qz::AchievementRefusal> refusal =
        qz::ReportAchievement(identifier, percentComplete, [](const platform::ErrorPtr& error) {
            if (error) qz::request_errors::ReportUnhashed("ReportAchievement", error);
        });
    if (refusal) qz::request_errors::ReportUnhashedRefusal("ReportAchievement", refusal->code, refusal->description);
}

void QZShowAchievementPage(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    using qz::login::m_wrapper;
    if (!m_wrapper) m_wrapper = std::make_shared<qz::AchievementHelper>();
    // Held for the call: the page may finish and release the module's reference while it is shown.
    std::shared_ptr<qz::AchievementHelper> helper = m_wrapper;
    helper->showAchievementsUI();
}

}  // extern "C"
