#pragma once
// Friends and other players on the local-player channel. Every player a load returns is registered in
// the player registry under its game player ID, as the local player is, so the game names a friend by
// the first field of the player properties join its event carries.

namespace qz {

// The local-player module's deinitialise empties the registry: the lists forget what they registered.
void ForgetFriendListIdentifiers();

}  // namespace qz
