#pragma once
// Error details of failed requests, for a game that registered QZRegisterRequestErrorCallback: the
// failure sites note the error (the platform's, or one of the plug-in's own refusals), the event
// channels see each request's hash code and its "false" completion, and the callback hears of the
// error just before that completion. The hash codes and errors are noted whether or not a callback is
// registered, so that one registered while a request is under way (from inside that request's own
// events, say) still hears the right request and error.

#include <cstdint>
#include <string>

#include "QZMacCore.h"
#include "QZMacCore/PluginError.h"
#include "platform/Error.h"

namespace qz {

enum class RequestChannel { Leaderboard = 0, LocalPlayer = 1, SavedGames = 2, Matches = 3 };
inline constexpr int kRequestChannelCount = 4;

namespace request_errors {

extern RequestErrorCallback s_callback;

inline bool Enabled() {
    return s_callback != nullptr;
}

// A failure site's error: the platform's, or a refusal of the plug-in's own with its code and log
// message (whose part after " - " is the description).
void NotePlatformError(const platform::ErrorPtr& error);
void NoteOwnRefusal(PluginErrorCode code, const std::string& message);

// Called for every event sent on an event channel: "SetHashCode" names the request, a "...Completed"
// "false" reports the noted error first.
void ObserveEvent(RequestChannel channel, const char* eventName, const char* payload);

// A failure of a request without a hash code (identity verification, player names, the
// achievement report without one): reports the error now.
void ReportUnhashed(const char* request, const platform::ErrorPtr& error);
void ReportUnhashedRefusal(const char* request, PluginErrorCode code, const std::string& description);

void Reset();

}  // namespace request_errors
}  // namespace qz
