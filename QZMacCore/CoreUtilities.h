#pragma once
// The host bridge shared by every module: strings in and out, the two message channels, sending on
// an event channel, and the system-version test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QZMacCore.h"

namespace qz {

// The plug-in's own text of a string argument: the empty text for null and for bytes that are not
// valid UTF-8, else the bytes up to the NUL.
std::string NSStringFromUnityString(const char* string);

// A string result: a malloc'ed NUL-terminated copy of the text's bytes (up to the first NUL), which
// the caller frees; null if the allocation fails.
char* MarshallString(std::string_view text);
// The same for a std::string and for a C string (a null pointer gives null), so that neither call
// has to choose between the other overloads.
char* MarshallString(const std::string& text);
char* MarshallString(const char* text);
// The same for an optional text: null when absent.
char* MarshallString(const std::optional<std::string>& text);

// The message channels: forward the three pointers unchanged to the registered callback, if any.
void UnitySendMessage(const char* objectName, const char* methodName, const char* message);
void UnitySendAccountMessage(const char* objectName, const char* methodName, const char* message);

// The callback slots of the two message channels (the event channels live in their modules).
namespace cloud {
extern HostMessageCallback s_unityCallback;
}
namespace login {
extern HostMessageCallback s_unityCallback;
extern std::string s_gameObjectName;
}  // namespace login

// Sends one event on an event channel: the slot's value is read by the caller at the moment of
// sending; an empty slot drops the event. The payload is lent for the duration of the call.
void SendEvent(HostEventCallback channel, const char* eventName, const std::string& payload);
// The same for a NUL-terminated payload the caller already holds as such.
void SendEvent(HostEventCallback channel, const char* eventName, const char* payload);

// A hash code as signed decimal text: -30 gives "-30", 0 gives "0".
std::string HashCodeText(int32_t hashCode);

// Cuts text at every occurrence of the separator, keeping empty pieces. An empty separator does not
// cut: the whole text is the one piece.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Whether the running system is macOS major.minor.patch or later, asked afresh at each call.
bool IsSystemAtLeast(int major, int minor, int patch);
inline bool IsMacOS11OrLater() {
    return IsSystemAtLeast(11, 0, 0);
}

void ResetHostBridgeState();

}  // namespace qz
