#include "QZMacCore/RequestErrors.h"
#include "QZMacCore/ThreadGuard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace qz::request_errors {

RequestErrorCallback s_callback = nullptr;

namespace {

struct NotedError {
    bool noted = false;
    std::string domain;
    int64_t code = 0;
    std::string description;
};

// A completion notes its error, names its request and reports on one thread without interruption;
// an error noted on another thread is not its request's. Nothing here is thread_local: a thread-local
// object with a destructor keeps the library loaded after the game unloads it, and on Windows each
// load's thread-local storage stays behind after its unload.
std::mutex s_notedLock;
NotedError s_noted;
std::thread::id s_notedBy;
// The request each event channel last named.
std::atomic<int32_t> s_hashCode[kRequestChannelCount] = {};

void Note(NotedError error) {
    const std::lock_guard<std::mutex> guard(s_notedLock);
    s_noted = std::move(error);
    s_notedBy = std::this_thread::get_id();
}

// The error this thread noted, if any, which is then forgotten.
NotedError TakeNoted() {
    const std::lock_guard<std::mutex> guard(s_notedLock);
    if (!s_noted.noted || s_notedBy != std::this_thread::get_id()) return {};
    NotedError taken = std::move(s_noted);
    s_noted = NotedError{};
    return taken;
}

// "[Module] [Native] Function - What happened." reads as "What happened."
std::string RefusalDescription(const std::string& message) {
    // Cuts at the first " - ", so later ones stay: "F - Bad key - retry." becomes "Bad key -
    // retry." A message without one is kept whole.
    const size_t cut = message.find(" - ");
    return cut == std::string::npos ? message : message.substr(cut + 3);
}

// The text pointers belong to the caller's objects, so the callback must copy what it wants to
// keep.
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
    Note(FromPlatform(error));
}

void NoteOwnRefusal(PluginErrorCode code, const std::string& message) {
    NotedError refusal;
    refusal.noted = true;
    refusal.domain = kPluginErrorDomain;
    refusal.code = code;
    refusal.description = RefusalDescription(message);
    Note(std::move(refusal));
}

void ObserveEvent(RequestChannel channel, const char* eventName, const char* payload) {
    if (eventName == nullptr || payload == nullptr) return;
    const int index = static_cast<int>(channel);
    if (std::strcmp(eventName, "SetHashCode") == 0) {
        s_hashCode[index] = static_cast<int32_t>(std::strtol(payload, nullptr, 10));
        TakeNoted();
        return;
    }
    if (std::strcmp(payload, "false") != 0) return;
    constexpr std::string_view kSuffix = "Completed";
    const std::string_view name(eventName);
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return;
    const std::string request(name.substr(0, name.size() - kSuffix.size()));
    NotedError error = TakeNoted();
    if (!error.noted) error = FromPlatform(nullptr);
    Call(s_hashCode[index], request.c_str(), error);
}

void ReportUnhashed(const char* request, const platform::ErrorPtr& error) {
    if (!Enabled()) return;
    TakeNoted();
    Call(0, request, FromPlatform(error));
}

void ReportUnhashedRefusal(const char* request, PluginErrorCode code, const std::string& description) {
    if (!Enabled()) return;
    TakeNoted();
    NotedError error;
    error.noted = true;
    error.domain = kPluginErrorDomain;
    error.code = code;
    error.description = description;
    Call(0, request, error);
}

void Reset() {
    s_callback = nullptr;
    {
        const std::lock_guard<std::mutex> guard(s_notedLock);
        s_noted = NotedError{};
    }
    for (std::atomic<int32_t>& hashCode : s_hashCode) hashCode = 0;
}

}  // namespace qz::request_errors

extern "C" void QZRegisterRequestErrorCallback(RequestErrorCallback callback) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::request_errors::s_callback = callback;
}
