#pragma once
// The plug-in's one GKLocalPlayerListener. GameKit takes one registration per listener for every kind
// of local-player event (saved games, invitations), so the capabilities share this one: each
// says which events it needs, the first need registers the listener with the local player, and the
// last one gone (a capability's deinitialise) unregisters it. The plug-in keeps it alive meanwhile,
// as nothing says GameKit does.

#include <vector>

#include "platform/GameKit.h"

namespace qz::local_player_listener {

// The kinds of events a capability needs; one bit each.
enum Need : unsigned { kSavedGames = 1u << 0, kInvitations = 1u << 1 };

void Require(Need need);
void Release(Need need);
// Whether the listener is registered with the platform now.
bool IsRegistered();

// Load-time state: unregistered and released.
void Reset();

}  // namespace qz::local_player_listener
