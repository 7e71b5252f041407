/*
 * Carries strings and messages between the plug-in and its host. Incoming C strings are validated
 * and copied; outgoing ones are malloc'ed copies that come back through QZFree. Two registration
 * calls fill separate callback slots, which the matching send functions read at each call,
 * dropping the message while the slot is null. Those slots are plain globals without a lock, so
 * registration is confined to the owner thread.
 */
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ThreadGuard.h"

#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "platform/UTF8.h"

namespace qz {

namespace cloud {
HostMessageCallback s_unityCallback = nullptr;
}
namespace login {
HostMessageCallback s_unityCallback = nullptr;
std::string s_gameObjectName;
}  // namespace login

// Null, invalid UTF-8 and a truly empty string all come back alike, so a caller that must tell
// them apart has to test the pointer itself.
std::string NSStringFromUnityString(const char* string) {
    if (string == nullptr) return {};
    std::string_view bytes(string);
    if (!platform::isValidUTF8(bytes)) return {};
    return std::string(bytes);
}

char* MarshallString(std::string_view text) {
    // Stop at the first NUL, as the platform's C string of the text does.
    size_t length = text.find('\0');
    if (length == std::string_view::npos) length = text.size();
    // The extra byte holds the terminator: a five-byte text with a NUL at index 2 takes three
    // bytes, and an empty text still gets one, so null means only a failed allocation.
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

char* MarshallString(const std::string& text) {
    return MarshallString(std::string_view(text));
}

char* MarshallString(const char* text) {
    return text ? MarshallString(std::string_view(text)) : nullptr;
}

// Absent and empty stay distinct for the host: null against an allocated empty string.
char* MarshallString(const std::optional<std::string>& text) {
    return text ? MarshallString(std::string_view(*text)) : nullptr;
}

void UnitySendMessage(const char* objectName, const char* methodName, const char* message) {
    if (cloud::s_unityCallback != nullptr) cloud::s_unityCallback(objectName, methodName, message);
}

void UnitySendAccountMessage(const char* objectName, const char* methodName, const char* message) {
    if (login::s_unityCallback != nullptr) login::s_unityCallback(objectName, methodName, message);
}

void SendEvent(HostEventCallback channel, const char* eventName, const std::string& payload) {
    if (channel != nullptr) channel(eventName, payload.c_str());
}

void SendEvent(HostEventCallback channel, const char* eventName, const char* payload) {
    if (channel != nullptr) channel(eventName, payload);
}

std::string HashCodeText(int32_t hashCode) {
    return std::to_string(hashCode);
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    // Cutting "a,,b" at "," finds 1, then 2, then nothing, giving "a", "" and "b". A trailing
    // separator leaves a last empty piece, and empty text gives one empty piece, so the result
    // always has an element.
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

bool IsSystemAtLeast(int major, int minor, int patch) {
    return platform::current().isOperatingSystemAtLeastVersion({major, minor, patch});
}

// Afterwards both message channels drop what they are sent until the host registers again.
void ResetHostBridgeState() {
    cloud::s_unityCallback = nullptr;
    login::s_unityCallback = nullptr;
    login::s_gameObjectName.clear();
}

}  // namespace qz

extern "C" {

const char* const QZCloud_CloudDidChange = "Native_CloudDidChange";
const char* const ERROR_DOMAIN_QZLOGIN = "QZLoginErrorDomain";

// The free that pairs with MarshallString's malloc: on Windows the host's own free may belong to
// another C runtime with another heap.
void QZFree(void* pointer) {
    std::free(pointer);
}

void ConnectCallback(HostMessageCallback callback) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::cloud::s_unityCallback = callback;
}

void QZLoginCallback(const char* gameObjectName, HostMessageCallback callback) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    // The name is copied, so the host's string need only last for this call.
    qz::login::s_gameObjectName = qz::NSStringFromUnityString(gameObjectName);
    qz::login::s_unityCallback = callback;
}

}  // extern "C"
