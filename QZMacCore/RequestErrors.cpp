#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qz::request_errors {

RequestErrorCallback s_callback = nullptr;

namespace {

struct NotedError {
    bool noted = false;
    std::string domain;
    int64_t code = 0;
    std::string description;
};

// Per thread: a completion sends its events on one thread without interruption.
thread_local NotedError t_noted;
thread_local int32_t t_hashCode[kRequestChannelCount] = {};

// "[Module] [Native] Function - What happened." reads as "What happened."
std::string RefusalDescription(const std::string& message) {
    const size_t cut = message.find(" - ");
    return cut == std::string::npos ? message : message.substr(cut + 3);
}

void Call(int32_t hashCode, const char* request, const NotedError& error) {
    RequestErrorCallback callback = s_callback;
    if (callback == nullptr) return;
    callback(hashCode, request, error.domain.c_str(), error.code, error.description.c_str());
}

NotedError FromPlatform(const platform::ErrorPtr& error) {
    NotedError noted;
    noted.noted = true;
    if (error) {
        noted.domain = error->domain();
        noted.code = error->code();
        noted.description = error->localizedDescription();
    } else {
        noted.domain = kPluginErrorDomain;
        noted.code = kPluginErrorFailed;
        noted.description = "The request failed.";
    }
    return noted;
}

}  // namespace

void NotePlatformError(const platform::ErrorPtr& error) {
    if (!Enabled()) return;
    t_noted = FromPlatform(error);
}

void NoteOwnRefusal(PluginErrorCode code, const std::string& message) {
    if (!Enabled()) return;
    t_noted.noted = true;
    t_noted.domain = kPluginErrorDomain;
    t_noted.code = code;
    t_noted.description = RefusalDescription(message);
}

void ObserveEvent(RequestChannel channel, const char* eventName, const char* payload) {
    if (eventName == nullptr || payload == nullptr) return;
    const int index = static_cast<int>(channel);
    if (std::strcmp(eventName, "SetHashCode") == 0) {
        t_hashCode[index] = static_cast<int32_t>(std::strtol(payload, nullptr, 10));
        t_noted = NotedError{};
        return;
    }
    if (std::strcmp(payload, "false") != 0) return;
    constexpr std::string_view kSuffix = "Completed";
    const std::string_view name(eventName);
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return;
    const std::string request(name.substr(0, name.size() - kSuffix.size()));
    NotedError error = t_noted.noted ? t_noted : FromPlatform(nullptr);
    t_noted = NotedError{};
    Call(t_hashCode[index], request.c_str(), error);
}

void ReportUnhashed(const char* request, const platform::ErrorPtr& error) {
    if (!Enabled()) return;
    t_noted = NotedError{};
    Call(0, request, FromPlatform(error));
}

void ReportUnhashedRefusal(const char* request, PluginErrorCode code, const std::string& description) {
    if (!Enabled()) return;
    t_noted = NotedError{};
    NotedError error;
    error.noted = true;
    error.domain = kPluginErrorDomain;
    error.code = code;
    error.description = description;
    Call(0, request, error);
}

void Reset() {
    s_callback = nullptr;
    t_noted = NotedError{};
    for (int32_t& hashCode : t_hashCode) hashCode = 0;
}

}  // namespace qz::request_errors

extern "C" void QZRegisterRequestErrorCallback(RequestErrorCallback callback) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::request_errors::s_callback = callback;
}
