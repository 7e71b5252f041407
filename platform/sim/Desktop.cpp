// Foundation, AppKit and StoreKit services of the machine, and the windows and view controllers on
// its screen.

#include <algorithm>
#include <cstdio>

#include "platform/sim/KeyValueStore.h"
#include "platform/sim/NotificationCenter.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Version.h"

namespace platform {

namespace {
// One platform object serves the whole process; current() makes it at the first request and
// releasePlatform() deletes it.
sim::SimPlatform* s_platform = nullptr;
}

Platform& current() {
    if (s_platform == nullptr) s_platform = new sim::SimPlatform();
    return *s_platform;
}

}  // namespace platform

namespace platform::sim {

// Deleting null does nothing, so this may run even if current() was never called. Setting the
// pointer back to null lets the next current() build a new platform; references handed out before
// this call dangle.
void releasePlatform() {
    delete s_platform;
    s_platform = nullptr;
}

}  // namespace platform::sim

namespace platform::sim {

bool SimPlatform::isOperatingSystemAtLeastVersion(OSVersion version) {
    // world() installs the default world when none is loaded, so even this first question to the
    // machine gets an answer.
    return isAtLeast(world().machine.version, version);
}

void SimPlatform::log(const std::string& line) {
    Sim& s = sim();
    if (s.logSink) {
        // The pointer is only good while the caller's string lives, so a sink that keeps the text
        // must copy it.
        s.logSink(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

std::optional<std::string> SimPlatform::mainBundleIdentifier() { return world().machine.bundleIdentifier; }

uint32_t SimPlatform::mainBundleVersionNumber() {
    const auto& version = world().machine.bundleVersion;
    // 0 stands for a bundle without a version.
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

WindowPtr SimPlatform::mainWindow() {
    World& w = world();
    // The flag decides: while it is false the answer is null, even if the world holds a window
    // object.
    return w.machine.hasMainWindow ? w.mainWindow : nullptr;
}

void SimPlatform::requestReview() { ++world().reviewRequests; }

// ---- Windows and presentation --------------------------------------------------------------

SimWindow::SimWindow(std::shared_ptr<World> world, Rect frame, bool withContentViewController) : m_frame(frame) {
    // The world is handed on to the content view controller and not used for a window without one.
    if (withContentViewController) m_content = std::make_shared<SimViewController>(std::move(world));
}

void SimViewController::presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) {
    // The false marks the view as not the dialog controller's, so dismiss() leaves it alone and it
    // does not block presentViewController().
    if (viewController) m_world->addPresented(viewController, false);
}

void SimGameCenterViewController::presentViewControllerAsModalWindow(
    const std::shared_ptr<ViewController>& viewController) {
    if (viewController) m_world->addPresented(viewController, false);
}

bool SimDialogController::presentViewController(const ViewControllerPtr& viewController) {
    if (!viewController) return false;
    // Accepts just the simulation's own two controller classes; another ViewController type fails
    // both casts and is refused.
    if (!dynamic_cast<SimGameCenterViewController*>(viewController.get()) &&
        !dynamic_cast<SimViewController*>(viewController.get())) {
        return false;
    }
    // The dialog controller shows one view at a time. Modal windows in the same list do not count
    // against it.
    for (const PresentedView& view : m_world->presented) {
        if (view.byDialogController) return false;
    }
    m_world->addPresented(viewController, true);
    return true;
}

void SimDialogController::dismiss(const void* /*sender*/) {
    auto& views = m_world->presented;
    // Takes out what the dialog controller presented and keeps the modal windows. With nothing
    // presented the list stays as it is.
    views.erase(std::remove_if(views.begin(), views.end(), [](const PresentedView& view) { return view.byDialogController; }),
                views.end());
}

}  // namespace platform::sim
