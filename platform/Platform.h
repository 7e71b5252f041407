#pragma once
// The one accessor through which the modules reach the platform. The backend is chosen at link time:
// the simulated platform (platform/sim) on this machine, Apple's frameworks on macOS.

#include "platform/AppKit.h"
#include "platform/Foundation.h"
#include "platform/GameKit.h"
#include "platform/StoreKit.h"

namespace platform {

class Platform : public Foundation, public AppKit, public GameKit, public StoreKit {};

// The platform of this process.
Platform& current();

// True while the platform runs its completions, notifications or actions on the calling thread: the
// simulated platform's pump may run on a host's own thread; Apple's platform delivers on the main
// thread only, and answers false.
bool deliveringOnThisThread();

}  // namespace platform
