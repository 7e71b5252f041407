#pragma once
// The Game Center dashboard presenter. The access point exports talk to the platform's shared access
// point directly; the presenter only uses it on macOS 26 and later, where the dashboard is opened
// through the access point's trigger because the view controller is "Replaced by GKAccessPoint".

#include <cstdint>
#include <memory>

#include "platform/GameKit.h"

namespace qz {

class GameCenterAccessPoint final : public platform::GameCenterControllerDelegate,
                                    public platform::AccessPointObserver,
                                    public std::enable_shared_from_this<GameCenterAccessPoint> {
  public:
    ~GameCenterAccessPoint() override;

    // Opens the dashboard on that view state (-1 the dashboard, 1 achievements): on macOS 26 and later
    // through the shared access point's trigger, before that as a Game Center view presented over the
    // main window (made with initWithState: from 11.0, with the view state set before). Refused while
    // signed out or while a dashboard is already shown.
    static void showGameCenter(int64_t viewState);

    // The player closed the view: ends the presentation so that a new one is accepted.
    void gameCenterViewControllerDidFinish(
        const platform::GameCenterViewControllerPtr& gameCenterViewController) override;

    // The triggered dashboard's only close signal: isPresentingGameCenter turning false after it was
    // seen true. Ends the presentation as the delegate call does.
    void accessPointIsPresentingGameCenterDidChange(bool isPresentingGameCenter) override;

  private:
    void endPresentation();

    // The access point observed for a triggered dashboard; null on the view controller roads.
    std::shared_ptr<platform::AccessPoint> m_accessPoint;
    bool m_sawPresenting = false;
};

// The roads to the Game Center view by system, shared with the login module's achievements page.
// From macOS 26 the dashboard is opened through the shared access point's trigger.
bool OpensDashboardThroughAccessPoint();
// Before that, the view controller for that view state: made with initWithState: from 11.0 (setting
// viewState is deprecated there), with alloc init and viewState before. Null when the platform gives none.
platform::GameCenterViewControllerPtr NewGameCenterViewController(int64_t viewState);

// The delegate of the dashboard on screen; its presence is the "already shown" test and it holds the
// only lasting reference to the presenter (the view controller holds its delegate weakly).
extern std::shared_ptr<GameCenterAccessPoint> s_gameCenterAccessPoint;
// Set once the dashboard was handed to the platform, cleared by the delegate callback.
extern bool s_isGameCenterViewControllerPresenting;

}  // namespace qz
