#pragma once
// The core queries' one piece of state.

#include <string>

namespace qz {

// The name last given to Unity_CoreInitialise; empty when the library has just been loaded.
extern std::string s_pluginObjectName;

}  // namespace qz
