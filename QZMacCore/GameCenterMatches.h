#pragma once
// The matches module's internal interface: the invitation events of the local player's listener
// that reach it (LocalPlayerListener.cpp).

#include <vector>

#include "platform/GameKit.h"

namespace qz {

void MatchesDidAcceptInvite(const platform::InvitePtr& invite);
void MatchesDidRequestMatch(const std::vector<platform::PlayerPtr>& recipients);

}  // namespace qz
