#pragma once
// Real-time matches on a Mac (Matches.mm): the invitation the listener (SavedGames.mm) hands over.

#import <GameKit/GameKit.h>

#include "platform/GameKit.h"

namespace platform::apple {

InvitePtr wrapInvite(GKInvite* _Nullable invite);

}  // namespace platform::apple
