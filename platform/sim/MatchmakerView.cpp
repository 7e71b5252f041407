// The matchmaker view on the simulated desktop. The game shows it through the dialog controller; the
// host plays the player in front of it: it finds a match (with the request's recipients, or by
// automatch from the request's default number of players, as the view's mode allows), is cancelled,
// or fails. Each ends in the view's delegate, which dismisses it, as on a Mac.

#include <algorithm>
#include <string>

#include "platform/sim/Json.h"
#include "platform/sim/Matches.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/Version.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

class SimMatchmakerViewController final : public MatchmakerViewController {
  public:
    SimMatchmakerViewController(std::shared_ptr<World> world, MatchRequest request)
        : m_world(std::move(world)), m_request(std::move(request)) {}

    void presentViewControllerAsModalWindow(const std::shared_ptr<ViewController>& viewController) override {
        if (viewController) m_world->addPresented(viewController, false);
    }
    void setMatchmakerDelegate(std::weak_ptr<MatchmakerViewControllerDelegate> delegate) override {
        m_delegate = std::move(delegate);
    }
    // As GameKit does, it raises for a mode the player's restrictions forbid, and for invite-only
    // before macOS 12, which has no such mode.
    bool setMatchmakingMode(int64_t mode, ErrorPtr* error) override {
        const auto& restricted = m_world->matchmaking.restrictedModes;
        const bool known = mode >= kGKMatchmakingModeDefault &&
                           (mode < kGKMatchmakingModeInviteOnly ||
                            (mode == kGKMatchmakingModeInviteOnly && isAtLeast(m_world->machine.version, {12, 0, 0})));
        if (known && std::find(restricted.begin(), restricted.end(), mode) == restricted.end()) {
            m_mode = mode;
            return true;
        }
        if (error) {
            const std::string line = "[GKMatchmakerViewController setMatchmakingMode:] - raised "
                                     "NSInvalidArgumentException: The matchmaking mode " +
                                     std::to_string(mode) + " is not possible.";
            *error = makeError(kGKErrorDomain, kGKErrorUnknown, {{kLocalizedDescriptionKey, Value(line)}});
        }
        return false;
    }
    int64_t matchmakingMode() const override { return m_mode; }

    const MatchRequest& request() const { return m_request; }
    std::weak_ptr<MatchmakerViewControllerDelegate> delegate() const { return m_delegate; }

  private:
    std::shared_ptr<World> m_world;
    MatchRequest m_request;
    int64_t m_mode = kGKMatchmakingModeDefault;
    std::weak_ptr<MatchmakerViewControllerDelegate> m_delegate;
};

// The matchmaker view the dialog controller shows, or a failed action.
std::shared_ptr<SimMatchmakerViewController> viewOnScreen(World& world) {
    for (auto it = world.presented.rbegin(); it != world.presented.rend(); ++it) {
        if (auto view = std::dynamic_pointer_cast<SimMatchmakerViewController>(it->controller);
            view && it->byDialogController)
            return view;
    }
    fail("action", "no matchmaker view is on screen");
}

}  // namespace

bool isMatchmakerView(const ViewController* viewController) {
    return dynamic_cast<const SimMatchmakerViewController*>(viewController) != nullptr;
}

MatchmakerViewControllerPtr newSimMatchmakerView(World& world, const MatchRequest& request) {
    world.matchmaking.lastRequest = requestSnapshot(world, request);
    return std::make_shared<SimMatchmakerViewController>(world.shared_from_this(), request);
}

bool performMatchmakerViewAction(World& world, const std::string& name, const json& action) {
    if (name == "matchmakerFindMatch") {
        allowOnly(action, "", {"action"});
        std::shared_ptr<SimMatchmakerViewController> view = viewOnScreen(world);
        std::string why;
        std::function<void()> start;
        MatchPtr match = matchForView(world, view->request(), view->matchmakingMode(), &why, &start);
        if (!match) fail("action", why);
        // The delegate is held weakly; it stays alive for the length of the call. The match's
        // players start connecting once the game has it.
        if (auto delegate = view->delegate().lock()) delegate->matchmakerViewControllerDidFindMatch(view, match);
        start();
        return true;
    }
    if (name == "matchmakerCancel") {
        allowOnly(action, "", {"action"});
        std::shared_ptr<SimMatchmakerViewController> view = viewOnScreen(world);
        if (auto delegate = view->delegate().lock()) delegate->matchmakerViewControllerWasCancelled(view);
        return true;
    }
    if (name == "matchmakerFail") {
        allowOnly(action, "", {"action", "error"});
        std::shared_ptr<SimMatchmakerViewController> view = viewOnScreen(world);
        ErrorPtr error = action.contains("error")
                             ? readError(action["error"], "error")
                             : makeError(kGKErrorDomain, 3,
                                         {{kLocalizedDescriptionKey,
                                           Value("The requested operation could not be completed due to an error "
                                                 "communicating with the server.")}});
        if (auto delegate = view->delegate().lock()) delegate->matchmakerViewControllerDidFailWithError(view, error);
        return true;
    }
    return false;
}

}  // namespace platform::sim
