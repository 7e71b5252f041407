#pragma once
// The plug-in's own error domain and codes, for requests it refuses before they reach the platform
// (or that the platform answered with nothing usable). A header of its own so that the log, which
// records a refusal with its code, and the error reports, which pass the code on, both see it.

#include <cstdint>

namespace qz {

inline constexpr const char* kPluginErrorDomain = "QZMacCoreErrorDomain";
enum PluginErrorCode : int64_t {
    kPluginErrorFailed = -1,           // anything else: the platform gave no result, or no reason was noted
    kPluginErrorNotInitialized = 1,    // the module the request needs is not initialised
    kPluginErrorNotAuthenticated = 2,  // the local player is not signed in
    kPluginErrorMissingArgument = 3,   // a text (or other argument) the request needs is null
    kPluginErrorNotFound = 4,      // the leaderboard or player the request names is not loaded or registered
    kPluginErrorNotSupported = 5,  // the system is older than the request needs
};

}  // namespace qz
