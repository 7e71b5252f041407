#pragma once
// Error details of failed requests, for a game that registered QZRegisterRequestErrorCallback: the
// failure sites note the error (the platform's, or one of the plug-in's own refusals), the event
// channels see each request's hash code and its "false" completion, and the callback hears of the
// error just before that completion. Without a registered callback nothing here does anything.

#include <cstdint>
#include <string>

#include "QZMacCore.h"
#include "platform/Error.h"

namespace qz {

// The plug-in's own error domain and codes, for requests it refuses before they reach the platform
// (or that the platform answered with nothing usable).
inline constexpr const char* kPluginErrorDomain = "QZMacCoreErrorDomain";
enum PluginErrorCode : int64_t {
    kPluginErrorFailed = -1,           // anything else: the platform gave no result, or no reason was noted
    kPluginErrorNotInitialized = 1,    // the module the request needs is not initialised
    kPluginErrorNotAuthenticated = 2,  // the local player is not signed in
    kPluginErrorMissingArgument = 3,   // a text the request needs is null
    kPluginErrorNotFound = 4,      // the leaderboard or player the request names is not loaded or registered
    kPluginErrorNotSupported = 5,  // the system is older than the request needs
};

enum class RequestChannel { Leaderboard = 0, LocalPlayer = 1 };

namespace request_errors {

extern RequestErrorCallback s_callback;

inline bool Enabled() {
    return s_callback != nullptr;
}

// A failure site's error: the platform's, or a refusal of the plug-in's own told by its log message.
void NotePlatformError(const platform::ErrorPtr& error);
void NoteOwnRefusal(const std::string& message);

// Called for every event sent on an event channel while a callback is registered: "SetHashCode"
// names the request, a "...Completed" "false" reports the noted error first.
void ObserveEvent(RequestChannel channel, const char* eventName, const char* payload);

// A failure of a request without a hash code (identity verification, player names, the
// achievement report without one): reports the error now.
void ReportUnhashed(const char* request, const platform::ErrorPtr& error);
void ReportUnhashedRefusal(const char* request, int64_t code, const std::string& description);

void Reset();

}  // namespace request_errors
}  // namespace qz
