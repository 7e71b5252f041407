/*
 * Routes diagnostics to the platform's log, to registered listeners and to the error note kept for
 * failed requests. A refusal of the plug-in's own is wrapped in a platform error, passed through
 * the two-argument LogError like a platform failure, then noted again under its own code. The
 * development flag gates only the log lines; listeners and the note are served either way. The
 * flag and the listener list last until ResetState clears them.
 */
#include "QZMacCore/QZOutput.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/RequestErrors.h"

#include <optional>
#include <vector>

#include "QZMacCore.h"
#include "platform/Platform.h"

namespace qz {

namespace {

bool s_isDevelopmentBuild = false;
// Listeners by identity, each at most once; absent until the first register or unregister.
std::optional<std::vector<std::shared_ptr<LogListener>>> s_logListeners;

bool contains(const std::vector<std::shared_ptr<LogListener>>& set,
              const std::shared_ptr<LogListener>& listener) {
    for (const auto& each : set) {
        if (each == listener) return true;
    }
    return false;
}

}  // namespace

bool QZOutput::IsDevelopmentBuild() {
    return s_isDevelopmentBuild;
}

void QZOutput::SetDevelopmentBuild(bool isDevelopmentBuild) {
    s_isDevelopmentBuild = isDevelopmentBuild;
}

void QZOutput::RegisterLogListener(const std::shared_ptr<LogListener>& listener) {
    if (!listener) {
        Log("Log listener is nil.");
        return;
    }
    if (!s_logListeners) s_logListeners.emplace();
    if (contains(*s_logListeners, listener)) {
        Log("Log listener is already registered.");
        return;
    }
    // The list shares ownership, so a listener stays alive until it is unregistered or ResetState
    // drops the list.
    s_logListeners->push_back(listener);
}

void QZOutput::UnregisterLogListener(const std::shared_ptr<LogListener>& listener) {
    if (!listener) {
        LogError("Log listener is nil.");
        return;
    }
    if (!s_logListeners) s_logListeners.emplace();
    if (!contains(*s_logListeners, listener)) {
        LogError("Log listener is not registered.");
        return;
    }
    std::erase(*s_logListeners, listener);
}

void QZOutput::WriteLine(const std::string& line) {
    platform::current().log(line);
}

// Listeners get the whole message in an error with code -1; only the note carries the given code.
// For "[A] [Native] F - Bad id." the note's description is "Bad id."
void QZOutput::LogRefusalText(PluginErrorCode code, const std::string& message) {
    platform::Platform& p = platform::current();
    // Without a bundle identifier the domain is the empty text.
    auto error = platform::makeError(p.mainBundleIdentifier().value_or(""), -1, {{"Error reason", message}});
    LogError(message, error);
    // After LogError, which notes the error it was given: the request's error is the refusal.
    request_errors::NoteOwnRefusal(code, message);
}

void QZOutput::LogError(const std::string& message, const platform::ErrorPtr& error) {
    // Noted ahead of the flag and listener tests, so the early return below cannot lose it; a null
    // error is noted as a general plug-in failure.
    request_errors::NotePlatformError(error);
    if (s_isDevelopmentBuild) WriteLine(format("%@ %@", message, GetErrorString(error)));
    if (!s_logListeners) return;
    // Walked without a copy: listeners must not register or unregister from inside the call.
    for (const auto& listener : *s_logListeners) listener->LogError(message, error);
}

std::string QZOutput::GetErrorString(const platform::ErrorPtr& error) {
    if (!error) return "(null)";
    return format(
        "code: %ld, domain: %@, userInfo: %@, localizedDescription: %@, localizedRecoverySuggestion: %@, "
        "localizedFailureReason: %@",
        error->code(), error->domain(), platform::describe(platform::Value(error->userInfo())),
        error->localizedDescription(), error->localizedRecoverySuggestion(), error->localizedFailureReason());
}

// The noted error is not touched here; request_errors::Reset clears that.
void QZOutput::ResetState() {
    s_isDevelopmentBuild = false;
    s_logListeners.reset();
}

}  // namespace qz

extern "C" {

void SetDevelopmentBuild(uint8_t isDevelopmentBuild) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZOutput::SetDevelopmentBuild(isDevelopmentBuild != 0);
}

// The one-argument form wraps the text in an error with code -1, so listeners receive it even when
// the development flag is off.
void Unity_TestNativeLogError(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::QZOutput::LogError("Test Native LogError");
}

}  // extern "C"
