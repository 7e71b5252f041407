// Foundation, AppKit and StoreKit services of the machine, and the windows and view controllers on
// its screen.

#include <algorithm>
#include <cstdio>

#include "platform/sim/KeyValueStore.h"
#include "platform/sim/Matches.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Version.h"

namespace platform {

namespace {
// Made by the first current() and freed by releasePlatform(), which sets it back to null so that a
// later current() builds a fresh object.
sim::SimPlatform* s_platform = nullptr;
}

Platform& current() {
    if (s_platform == nullptr) s_platform = new sim::SimPlatform();
    return *s_platform;
}

}  // namespace platform

namespace platform::sim {

// Deleting null does nothing, so this may run when current() was never called. A reference
// obtained from current() before this call must not be used after it.
void releasePlatform() {
    delete s_platform;
    s_platform = nullptr;
}

}  // namespace platform::sim

namespace platform::sim {

bool SimPlatform::isOperatingSystemAtLeastVersion(OSVersion version) {
    return isAtLeast(world().machine.version, version);
}

// The sink gets a pointer into the caller's string, so a host that keeps the text must copy it.
// The newline is added only on the stderr path.
void SimPlatform::log(const std::string& line) {
    Sim& s = sim();
    if (s.logSink) {
        s.logSink(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

std::optional<std::string> SimPlatform::mainBundleIdentifier() { return world().machine.bundleIdentifier; }

// A bundle without a version reports 0.
uint32_t SimPlatform::mainBundleVersionNumber() {
    const auto& version = world().machine.bundleVersion;
    return version ? packBundleVersion(*version) : 0;
}

std::optional<std::string> SimPlatform::currentLocaleIdentifier() { return world().machine.localeIdentifier; }

std::optional<std::string> SimPlatform::currentLocaleCountryCode() { return world().machine.countryCode; }

std::vector<std::string> SimPlatform::preferredLanguages() { return world().machine.preferredLanguages; }

NotificationCenter& SimPlatform::defaultCenter() { return *sim().center; }

std::optional<std::string> SimPlatform::URLForUbiquityContainerIdentifier() {
    return world().machine.ubiquityContainer;
}

std::shared_ptr<KeyValueStore> SimPlatform::defaultKeyValueStore() { return world().store; }

// The flag decides, not the pointer: the world may hold a window object while the game is told
// there is none.
WindowPtr SimPlatform::mainWindow() {
    World& w = world();
    return w.machine.hasMainWindow ? w.mainWindow : nullptr;
}

void SimPlatform::requestReview() { ++world().reviewRequests; }

// ---- Windows and presentation --------------------------------------------------------------

SimWindow::SimWindow(std::shared_ptr<World> world, Rect frame, bool withContentViewController) : m_frame(frame) {
    if (withContentViewController) m_content = std::make_shared<SimViewController>(std::move(world));
}

// A null view controller is ignored. Unlike SimDialogController::presentViewController, nothing
// here looks for one already on screen.
void SimViewController::presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) {
    if (viewController) m_world->addPresented(viewController, false);
}

void SimGameCenterViewController::presentViewControllerAsModalWindow(
    const std::shared_ptr<ViewController>& viewController) {
    if (viewController) m_world->addPresented(viewController, false);
}

// Returns false, with nothing added to the screen, for a null view controller, a kind it does not
// know, a retired Game Center view controller, or when a dialog is already up.
bool SimDialogController::presentViewController(const ViewControllerPtr& viewController) {
    if (!viewController) return false;
    const bool gameCenter = dynamic_cast<SimGameCenterViewController*>(viewController.get()) != nullptr;
    if (!gameCenter && !dynamic_cast<SimViewController*>(viewController.get()) && !isMatchmakerView(viewController.get()))
        return false;
    // On macOS 26 the view controller is "Replaced by GKAccessPoint" and reported to show nothing: a
    // game still using it sees no dashboard here either.
    if (gameCenter && isGameCenterViewControllerRetired(m_world->machine.version)) return false;
    // Only views flagged byDialogController count, so a view opened by the access point does not
    // block a dialog. dismiss() clears that flag's views and makes room for the next one.
    for (const PresentedView& view : m_world->presented) {
        if (view.byDialogController) return false;
    }
    m_world->addPresented(viewController, true);
    return true;
}

// While Game Center is already showing, a further trigger adds no view and leaves the recorded
// state alone, but its handler is still queued: state 1 followed by state 2 leaves one view with
// state 1. Without a world the handler is dropped.
void SimAccessPoint::triggerAccessPointWithState(int64_t state, std::function<void()> handler) {
    if (!m_world) return;
    if (!m_presentingGameCenter) {
        PresentedView view;
        view.byAccessPoint = true;
        view.accessPointState = state;
        // The view is listed before the flag changes, so an observer told of the change already
        // finds it among the presented views.
        m_world->presented.push_back(std::move(view));
        setPresentingGameCenter(true);
    }
    if (handler) m_world->enqueue("triggerAccessPointWithState", std::move(handler));
}

// Observers are told false even when nothing was open, because setPresentingGameCenter() does not
// compare old and new values.
void SimAccessPoint::closeGameCenter() {
    if (m_world) {
        auto& views = m_world->presented;
        views.erase(std::remove_if(views.begin(), views.end(),
                                   [](const PresentedView& view) { return view.byAccessPoint; }),
                    views.end());
    }
    setPresentingGameCenter(false);
}

// The weak pointer does not keep the observer alive. Duplicates are not filtered: an observer
// added twice is called twice for each change.
void SimAccessPoint::addIsPresentingGameCenterObserver(std::weak_ptr<AccessPointObserver> observer) {
    m_observers.push_back(std::move(observer));
}

// Matches by address and removes each registration of that observer. Entries whose observer has
// died are swept out in the same pass.
void SimAccessPoint::removeIsPresentingGameCenterObserver(const AccessPointObserver* observer) {
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [&](const std::weak_ptr<AccessPointObserver>& held) {
                                         const std::shared_ptr<AccessPointObserver> alive = held.lock();
                                         return !alive || alive.get() == observer;
                                     }),
                      m_observers.end());
}

// The flag is set before anyone is called, so an observer that asks for it during its call reads
// the new value. An observer added during the calls is not in the copied list and first hears of
// the next change.
void SimAccessPoint::setPresentingGameCenter(bool presenting) {
    m_presentingGameCenter = presenting;
    // Key-value observing tells each observer registered when the change happens, also one that an
    // earlier observer removes meanwhile; each is kept alive for its call.
    const std::vector<std::weak_ptr<AccessPointObserver>> observers = m_observers;
    for (const auto& held : observers) {
        if (std::shared_ptr<AccessPointObserver> observer = held.lock()) {
            observer->accessPointIsPresentingGameCenterDidChange(presenting);
        }
    }
}

// The sender plays no part: whatever the dialog controller presented goes, while access point and
// modal window views stay.
void SimDialogController::dismiss(const void* /*sender*/) {
    auto& views = m_world->presented;
    views.erase(std::remove_if(views.begin(), views.end(), [](const PresentedView& view) { return view.byDialogController; }),
                views.end());
}

}  // namespace platform::sim
