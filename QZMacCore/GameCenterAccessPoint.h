#pragma once
// The Game Center dashboard presenter. Despite the name it does not drive the access point: the
// access point exports talk to the platform's shared access point directly.

#include <cstdint>
#include <memory>

#include "platform/GameKit.h"

namespace qz {

class GameCenterAccessPoint final : public platform::GameCenterControllerDelegate,
                                    public std::enable_shared_from_this<GameCenterAccessPoint> {
  public:
    // Builds the Game Center view with that view state (-1 the dashboard, 1 achievements) and presents
    // it over the main window; refused while signed out or while a dashboard is already shown.
    static void showGameCenter(int64_t viewState);

    // The player closed the view: ends the presentation so that a new one is accepted.
    void gameCenterViewControllerDidFinish(
        const platform::GameCenterViewControllerPtr& gameCenterViewController) override;
};

// The delegate of the dashboard on screen; its presence is the "already shown" test and it holds the
// only lasting reference to the presenter (the view controller holds its delegate weakly).
extern std::shared_ptr<GameCenterAccessPoint> s_gameCenterAccessPoint;
// Set once the dashboard was handed to the platform, cleared by the delegate callback.
extern bool s_isGameCenterViewControllerPresenting;

}  // namespace qz
