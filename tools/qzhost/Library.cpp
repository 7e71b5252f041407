#include "Library.h"

#ifdef _WIN32
#include <windows.h>

#include "System.h"
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>

namespace qzhost {

namespace {

using K = Kind;

const std::vector<FunctionInfo> kFunctions = {
    // Registration and output
    {"ConnectCallback", K::Void, {K::MessageCallback}},
    {"QZLoginCallback", K::Void, {K::Text, K::MessageCallback}},
    {"SetDevelopmentBuild", K::Void, {K::Bool}},
    {"QZRegisterRequestErrorCallback", K::Void, {K::ErrorCallback}},
    {"QZRegisterEntryBatchCallback", K::Void, {K::BatchCallback}},
    {"Unity_TestNativeLogError", K::Void, {}},
    // Core queries and review
    {"Unity_CoreInitialise", K::Void, {K::Text}},
    {"Unity_GetLocaleString", K::OwnedText, {}},
    {"Unity_GetLanguageCode", K::OwnedText, {}},
    {"Unity_GetISO2CountryCode", K::OwnedText, {}},
    {"Unity_GetClientCode", K::OwnedText, {}},
    {"Unity_RequestReview", K::Void, {}},
    // Cloud store
    {"QZCloud_InitializeWithGameObjectName", K::Void, {K::Text}},
    {"QZCloud_Synchronize", K::Bool, {}},
    {"QZCloud_RetrieveAllCloudKeys", K::OwnedText, {K::Text}},
    {"QZCloud_StringForKey", K::OwnedText, {K::Text}},
    {"QZCloud_SetStringForKey", K::Void, {K::Text, K::Text}},
    {"QZCloud_FloatForKey", K::Float, {K::Text}},
    {"QZCloud_SetFloatForKey", K::Void, {K::Float, K::Text}},
    {"QZCloud_IntForKey", K::Int32, {K::Text}},
    {"QZCloud_SetIntForKey", K::Void, {K::Int32, K::Text}},
    {"QZCloud_LongForKey", K::Int64, {K::Text}},
    {"QZCloud_SetLongForKey", K::Void, {K::Int64, K::Text}},
    {"QZCloud_BoolForKey", K::Bool, {K::Text}},
    {"QZCloud_SetBoolForKey", K::Void, {K::Bool, K::Text}},
    {"QZCloud_RemoveForKey", K::Void, {K::Text}},
    // Login
    {"QZLoginInitialise", K::Void, {K::IntPtr, K::Bool}},
    {"QZRequestLogin", K::Void, {}},
    {"QZGetAuthenticationData", K::Record, {}},
    {"QZGetAccountId", K::OwnedText, {}},
    {"QZGetAccountNickname", K::OwnedText, {}},
    {"QZIsLoggedIn", K::Bool, {}},
    {"QZIsLoginBusy", K::Bool, {}},
    {"QZIsUnderage", K::Bool, {}},
    {"QZIsMultiplayerRestricted", K::Bool, {}},
    // Player names and achievements
    {"QZLoadAccountPlayerNames", K::Void, {K::Text}},
    {"QZReportAchievement", K::Void, {K::Text, K::Float}},
    {"Unity_ReportAchievement", K::Void, {K::Int32, K::Text, K::Float}},
    {"QZShowAchievementPage", K::Void, {}},
    // Local player
    {"Unity_InitialiseGameCenterLocalPlayer", K::Void, {K::EventCallback, K::Text}},
    {"Unity_DeinitialiseGameCenterLocalPlayer", K::Void, {}},
    {"Unity_GetPlayerPropertiesJoin", K::OwnedText, {K::Text}},
    {"Unity_GetLocalPlayerPropertiesJoin", K::OwnedText, {}},
    {"Unity_Authenticated", K::Bool, {}},
    {"Unity_GamePlayerID", K::OwnedText, {}},
    {"Unity_Underage", K::Bool, {}},
    {"Unity_MultiplayerGamingRestricted", K::Bool, {}},
    {"Unity_PersonalisedCommunicationRestricted", K::Bool, {}},
    {"Unity_RegisterAuthenticateHandler", K::Void, {}},
    {"Unity_UnregisterAuthenticateHandler", K::Void, {}},
    {"Unity_LoadPhotoForSize", K::Void, {K::Int32, K::Int64, K::Text}},
    {"Unity_GetLastPhotoForSizeLoadedPixelHeight", K::Int32, {}},
    {"Unity_GetLastPhotoForSizeLoadedPixelWidth", K::Int32, {}},
    // Achievements: progress, descriptions, images and reset
    {"Unity_LoadAchievements", K::Void, {K::Int32}},
    {"Unity_LoadAchievementDescriptions", K::Void, {K::Int32}},
    {"Unity_LoadAchievementDescriptionImage", K::Void, {K::Int32, K::Text}},
    {"Unity_GetLastAchievementImageLoadedPixelHeight", K::Int32, {}},
    {"Unity_GetLastAchievementImageLoadedPixelWidth", K::Int32, {}},
    {"Unity_GetAchievementPlaceholderImage", K::OwnedText, {K::Bool}},
    {"Unity_ResetAchievements", K::Void, {K::Int32}},
    // Friends and other players
    {"Unity_IsFriendsListAvailable", K::Bool, {}},
    {"Unity_LoadFriendsAuthorizationStatus", K::Void, {K::Int32}},
    {"Unity_LoadFriends", K::Void, {K::Int32}},
    {"Unity_LoadFriendsWithIdentifiers", K::Void, {K::Int32, K::Text}},
    {"Unity_LoadRecentPlayers", K::Void, {K::Int32}},
    {"Unity_LoadChallengableFriends", K::Void, {K::Int32}},
    {"Unity_IsFriendsPageAvailable", K::Bool, {}},
    {"Unity_ShowFriends", K::Void, {}},
    // Leaderboards
    {"Unity_InitialiseGameCenterLeaderboards", K::Void, {K::EventCallback, K::Text}},
    {"Unity_DeinitialiseGameCenterLeaderboards", K::Void, {}},
    {"Unity_IsGameCenterLeaderboardsAvailable", K::Bool, {}},
    {"Unity_IsGameCenterAPIOlderThanMacOS11", K::Bool, {}},
    {"Unity_LoadLeaderboards", K::Void, {K::Int32, K::Text}},
    {"Unity_LoadPreviousOccurrence", K::Void, {K::Int32, K::Text}},
    {"Unity_LoadImage", K::Void, {K::Int32, K::Text}},
    {"Unity_GetLastImageLoadedPixelHeight", K::Int32, {}},
    {"Unity_GetLastImageLoadedPixelWidth", K::Int32, {}},
    {"Unity_SubmitScoreToLeaderboards", K::Void, {K::Int32, K::Int64, K::UInt64, K::Text, K::Text}},
    {"Unity_SubmitScoreToLeaderboard", K::Void, {K::Int32, K::Int64, K::UInt64, K::Text, K::Text}},
    {"Unity_LoadEntriesForPlayerScope", K::Void, {K::Int32, K::Int64, K::Int64, K::UInt64, K::UInt64, K::Text}},
    {"Unity_LoadEntriesForPlayers", K::Void, {K::Int32, K::Text, K::Int64, K::Text}},
    {"Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount", K::Int64, {}},
    // Saved games
    {"Unity_InitialiseGameCenterSavedGames", K::Void, {K::EventCallback, K::DataCallback, K::Text}},
    {"Unity_DeinitialiseGameCenterSavedGames", K::Void, {}},
    {"Unity_FetchSavedGames", K::Void, {K::Int32}},
    {"Unity_SaveGameData", K::Void, {K::Int32, K::Data, K::Text}},
    {"Unity_LoadSavedGameData", K::Void, {K::Int32, K::Text}},
    {"Unity_DeleteSavedGames", K::Void, {K::Int32, K::Text}},
    {"Unity_ResolveConflictingSavedGames", K::Void, {K::Int32, K::TextList, K::Data}},
    // Real-time matches (playerAttributes is given as an integer and passed as 32 bits)
    {"Unity_InitialiseGameCenterMatches", K::Void, {K::EventCallback, K::MatchDataCallback, K::Text}},
    {"Unity_DeinitialiseGameCenterMatches", K::Void, {}},
    {"Unity_FindMatch", K::Void, {K::Int32, K::Int64, K::Int64, K::Int64, K::Int64, K::TextList, K::Text, K::Text}},
    {"Unity_MatchForInvite", K::Void, {K::Int32}},
    {"Unity_CancelMatchmaking", K::Void, {}},
    {"Unity_GetMatchPlayers", K::OwnedText, {}},
    {"Unity_GetMatchExpectedPlayerCount", K::Int64, {}},
    {"Unity_SendMatchData", K::Bool, {K::Data, K::Bool, K::TextList}},
    {"Unity_DisconnectMatch", K::Void, {}},
    {"Unity_AddPlayersToMatch", K::Void,
     {K::Int32, K::Int64, K::Int64, K::Int64, K::Int64, K::TextList, K::Text, K::Text}},
    {"Unity_FinishMatchmaking", K::Void, {}},
    {"Unity_QueryMatchActivity", K::Void, {K::Int32, K::Int64}},
    {"Unity_GetMaxPlayersAllowedForMatch", K::Int64, {K::Int32}},
    {"Unity_ShowMatchmaker", K::Void,
     {K::Int32, K::Int64, K::Int64, K::Int64, K::Int64, K::TextList, K::Text, K::Text, K::Int64}},
    {"Unity_ChooseBestHostingPlayer", K::Void, {K::Int32}},
    {"Unity_Rematch", K::Void, {K::Int32}},
    // Dashboard and access point
    {"Unity_ShowGameCenter", K::Void, {}},
    {"Unity_ShowAchievements", K::Void, {}},
    {"Unity_IsPresentingGameCenter", K::Bool, {}},
    {"Unity_IsAccessPointAvailable", K::Bool, {}},
    {"Unity_ShowAccessPoint", K::Void, {K::Int32, K::Bool}},
    {"Unity_IsAccessPointShown", K::Bool, {}},
    {"Unity_HideAccessPoint", K::Void, {}},
    {"Unity_SetShowHighlights", K::Void, {K::Bool}},
    {"Unity_GetAccessPointOriginX", K::Float, {}},
    {"Unity_GetAccessPointOriginY", K::Float, {}},
    {"Unity_GetAccessPointSizeWidth", K::Float, {}},
    {"Unity_GetAccessPointSizeHeight", K::Float, {}},
    // Simulated platform
    {"QZSim_LoadWorld", K::Bool, {K::Text}},
    {"QZSim_LastError", K::BorrowedText, {}},
    {"QZSim_Snapshot", K::OwnedText, {}},
    {"QZSim_SetLogSink", K::Void, {K::LogSink}},
    {"QZSim_PendingCount", K::Int32, {}},
    {"QZSim_Pump", K::Int32, {}},
    {"QZSim_RunPending", K::Bool, {K::Int32}},
    {"QZSim_Act", K::Bool, {K::Text}},
    {"QZSim_ResetPlugin", K::Void, {}},
    {"QZSim_SetPublicKeyLocation", K::Bool, {K::Text, K::Text}},
};

const char* text(const Value& v) { return v.text ? v.text->c_str() : nullptr; }
uint8_t flag(const Value& v) { return static_cast<uint8_t>(v.integer); }
int32_t i32(const Value& v) { return static_cast<int32_t>(v.integer); }
int64_t i64(const Value& v) { return v.integer; }
uint64_t u64(const Value& v) { return v.unsignedInteger; }
float f32(const Value& v) { return static_cast<float>(v.real); }
HostEventCallback eventCallback(const Value& v) { return reinterpret_cast<HostEventCallback>(v.pointer); }
// The bytes' address (null for absent bytes; a valid address for none) and their length.
const uint8_t* bytes(const Value& v) {
    static const uint8_t kNone = 0;
    if (!v.bytes) return nullptr;
    return v.bytes->empty() ? &kNone : v.bytes->data();
}
int64_t length(const Value& v) { return v.bytes ? static_cast<int64_t>(v.bytes->size()) : 0; }
HostMessageCallback messageCallback(const Value& v) { return reinterpret_cast<HostMessageCallback>(v.pointer); }

// The compiler cannot check F against the real function. The parameter types, the result type and
// their order must be exactly those of the export, otherwise the call has undefined behaviour.
template <class F>
F as(void* symbol) {
    return reinterpret_cast<F>(symbol);
}

// The signature as a short code: result, then arguments, one letter each.
std::string code(const FunctionInfo& f) {
    auto letter = [](Kind k) {
        switch (k) {
            case K::Void: return 'v';
            case K::Text: return 's';
            case K::OwnedText: return 'S';
            case K::BorrowedText: return 'B';
            case K::Bool: return 'b';
            case K::Int32: return 'i';
            case K::Int64: return 'l';
            case K::UInt64: return 'u';
            case K::Float: return 'f';
            case K::IntPtr: return 'p';
            case K::EventCallback: return 'E';
            case K::MessageCallback: return 'M';
            case K::LogSink: return 'K';
            case K::ErrorCallback: return 'X';
            case K::BatchCallback: return 'Y';
            case K::Record: return 'R';
            case K::Data: return 'D';
            case K::DataCallback: return 'Z';
            case K::TextList: return 'T';
            case K::MatchDataCallback: return 'W';
        }
        return '?';
    };
    std::string c(1, letter(f.result));
    c += ':';
    for (Kind k : f.arguments) c += letter(k);
    return c;
}


}  // namespace

// Hands out the table itself, not a copy. It is built during static initialisation of this source
// file, so static initialisers in other source files should not rely on it being ready.
const std::vector<FunctionInfo>& knownFunctions() { return kFunctions; }

// Walks the table from the front and returns a pointer into it, which stays valid for the life of
// the program and must not be freed. An unknown name gives null, so the result has to be checked
// before it is passed to Library::call.
const FunctionInfo* findFunction(const std::string& name) {
    for (const auto& f : kFunctions) {
        // The whole name has to match, including case, and with two rows of the same name the
        // first one would win.
        if (name == f.name) return &f;
    }
    return nullptr;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case K::Void: return "nothing";
        case K::Text: return "a string or null";
        case K::OwnedText: return "a string";
        case K::BorrowedText: return "a string";
        case K::Bool: return "a boolean";
        case K::Int32: return "a 32-bit integer";
        case K::Int64: return "a 64-bit integer";
        case K::UInt64: return "an unsigned 64-bit integer";
        case K::Float: return "a number";
        case K::IntPtr: return "an integer";
        case K::EventCallback: return "an event channel (\"@leaderboard\", \"@localPlayer\") or null";
        case K::MessageCallback: return "a message channel (\"@cloud\", \"@account\") or null";
        case K::LogSink: return "\"@log\" or null";
        case K::ErrorCallback: return "\"@requestError\" or null";
        case K::BatchCallback: return "\"@entryBatch\" or null";
        case K::Record: return "the record";
        case K::Data: return "bytes: {\"text\": ...}, {\"base64\": ...}, {\"size\": N} or null";
        case K::DataCallback: return "\"@savedGameData\" or null";
        case K::TextList: return "an array of strings or null";
        case K::MatchDataCallback: return "\"@matchData\" or null";
    }
    return "?";
}

#ifdef _WIN32

namespace {

// Turns a Windows error number into one line of text. The number is included in either case: error
// 126 gives the system's wording followed by "(error 126)", or just "error 126" when the system
// has no wording for it.
std::string systemMessage(DWORD code) {
    // Starts as null so that a failed lookup can be recognised below and the release has a defined
    // pointer to work on.
    wchar_t* text = nullptr;
    // With the allocate flag the function stores the address of a new buffer in text, which is why
    // the address of the pointer is passed under a cast. Ignoring inserts leaves placeholders such
    // as %1 as they are, because no arguments are supplied for them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // On failure the length is 0 and the pointer is null; the empty literal avoids building a
    // string from null.
    std::wstring message(text != nullptr ? text : L"", n);
    // The system allocated the buffer, so it is returned with LocalFree and not with delete or
    // free. A null pointer is accepted there.
    LocalFree(text);
    // System messages usually end in a line break, which would otherwise separate the wording from
    // the number appended to it.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : narrow(message) + " (error " + std::to_string(code) + ")";
}

}  // namespace

bool Library::open(const std::string& path, std::string& error) {
    // The wide variant is called, so the path does not depend on the active code page.
    m_handle = LoadLibraryW(widen(path).c_str());
    if (m_handle == nullptr) {
        error = "cannot load the library " + path + ": " + systemMessage(GetLastError());
        return false;
    }
    // The export is optional. Without it the pointer is null and release falls back to the C
    // runtime. The lookup has to come after the handle is set, because symbol gives null without
    // one.
    m_free = reinterpret_cast<void (*)(void*)>(symbol("QZFree"));
    return true;
}

// Returns null both when no library is open and when the export does not exist, so callers need a
// single test.
void* Library::symbol(const std::string& name) const {
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name.c_str())) : nullptr;
}

#else

bool Library::open(const std::string& path, std::string& error) {
    // Binding everything at once makes an unresolved function fail here, where it can be reported,
    // instead of at its first use. Local scope keeps the plug-in's symbols out of the lookups of
    // libraries loaded later.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        // Read once into a variable because dlerror clears its state when called; a second call
        // could return null.
        const char* why = dlerror();
        error = "cannot load the library " + path + ": " + (why ? why : "unknown reason");
        return false;
    }
    m_free = reinterpret_cast<void (*)(void*)>(symbol("QZFree"));
    return true;
}

// The test for a null handle matters: with glibc, null is the RTLD_DEFAULT handle, so dlsym would
// search the host's own symbols instead of failing.
void* Library::symbol(const std::string& name) const { return m_handle ? dlsym(m_handle, name.c_str()) : nullptr; }

#endif

Library::~Library() {
    // Like a game, the host never unloads the plug-in: its callbacks may still be referenced.
}

// Memory should go back to the allocator it came from, and a plug-in may use a different heap from
// the host. The library's own free function therefore takes precedence.
void Library::release(void* pointer) const {
    if (m_free != nullptr) {
        m_free(pointer);
    } else {
        // Correct only for memory that came from malloc in the same C runtime as the host.
        std::free(pointer);
    }
}

bool Library::call(const FunctionInfo& f, const std::vector<Value>& a, Value& r, std::string& error) const {
    // The caller owns every returned string.
    auto own = [this](char* text, Value& result) {
        if (text == nullptr) return;
        result.text = std::string(text);
        release(text);
    };
    void* s = symbol(f.name);
    if (s == nullptr) {
        error = std::string("the library lacks the symbol ") + f.name;
        return false;
    }
    r = Value{};
    r.kind = f.result;
    const std::string c = code(f);
    if (c == "v:M") {
        as<void (*)(HostMessageCallback)>(s)(messageCallback(a[0]));
    } else if (c == "v:sM") {
        as<void (*)(const char*, HostMessageCallback)>(s)(text(a[0]), messageCallback(a[1]));
    } else if (c == "v:b") {
        as<void (*)(uint8_t)>(s)(flag(a[0]));
    } else if (c == "v:") {
        as<void (*)()>(s)();
    } else if (c == "v:s") {
        as<void (*)(const char*)>(s)(text(a[0]));
    } else if (c == "S:") {
        own(as<char* (*)()>(s)(), r);
    } else if (c == "B:") {
        const char* t = as<const char* (*)()>(s)();
        if (t) r.text = std::string(t);
    } else if (c == "b:") {
        r.integer = as<uint8_t (*)()>(s)();
    } else if (c == "S:s") {
        own(as<char* (*)(const char*)>(s)(text(a[0])), r);
    } else if (c == "v:ss") {
        as<void (*)(const char*, const char*)>(s)(text(a[0]), text(a[1]));
    } else if (c == "f:s") {
        r.real = as<float (*)(const char*)>(s)(text(a[0]));
    } else if (c == "v:fs") {
        as<void (*)(float, const char*)>(s)(f32(a[0]), text(a[1]));
    } else if (c == "i:s") {
        r.integer = as<int32_t (*)(const char*)>(s)(text(a[0]));
    } else if (c == "v:is") {
        as<void (*)(int32_t, const char*)>(s)(i32(a[0]), text(a[1]));
    } else if (c == "b:s") {
        r.integer = as<uint8_t (*)(const char*)>(s)(text(a[0]));
    } else if (c == "b:ss") {
        r.integer = as<uint8_t (*)(const char*, const char*)>(s)(text(a[0]), text(a[1]));
    } else if (c == "v:bs") {
        as<void (*)(uint8_t, const char*)>(s)(flag(a[0]), text(a[1]));
    } else if (c == "v:pb") {
        as<void (*)(intptr_t, uint8_t)>(s)(static_cast<intptr_t>(a[0].integer), flag(a[1]));
    } else if (c == "R:") {
        r.pointer = as<AuthenticationData* (*)()>(s)();
    } else if (c == "v:sf") {
        as<void (*)(const char*, float)>(s)(text(a[0]), f32(a[1]));
    } else if (c == "v:Es") {
        as<void (*)(HostEventCallback, const char*)>(s)(eventCallback(a[0]), text(a[1]));
    } else if (c == "v:ils") {
        as<void (*)(int32_t, int64_t, const char*)>(s)(i32(a[0]), i64(a[1]), text(a[2]));
    } else if (c == "i:") {
        r.integer = as<int32_t (*)()>(s)();
    } else if (c == "v:iluss") {
        as<void (*)(int32_t, int64_t, uint64_t, const char*, const char*)>(s)(i32(a[0]), i64(a[1]), u64(a[2]),
                                                                               text(a[3]), text(a[4]));
    } else if (c == "v:illuus") {
        as<void (*)(int32_t, int64_t, int64_t, uint64_t, uint64_t, const char*)>(s)(
            i32(a[0]), i64(a[1]), i64(a[2]), u64(a[3]), u64(a[4]), text(a[5]));
    } else if (c == "v:isls") {
        as<void (*)(int32_t, const char*, int64_t, const char*)>(s)(i32(a[0]), text(a[1]), i64(a[2]), text(a[3]));
    } else if (c == "l:") {
        r.integer = as<int64_t (*)()>(s)();
    } else if (c == "v:ib") {
        as<void (*)(int32_t, uint8_t)>(s)(i32(a[0]), flag(a[1]));
    } else if (c == "f:") {
        r.real = as<float (*)()>(s)();
    } else if (c == "v:K") {
        as<void (*)(void (*)(const char*))>(s)(reinterpret_cast<void (*)(const char*)>(a[0].pointer));
    } else if (c == "v:X") {
        as<void (*)(RequestErrorCallback)>(s)(reinterpret_cast<RequestErrorCallback>(a[0].pointer));
    } else if (c == "v:Y") {
        as<void (*)(EntryBatchCallback)>(s)(reinterpret_cast<EntryBatchCallback>(a[0].pointer));
    } else if (c == "l:s") {
        r.integer = as<int64_t (*)(const char*)>(s)(text(a[0]));
    } else if (c == "v:ls") {
        as<void (*)(int64_t, const char*)>(s)(i64(a[0]), text(a[1]));
    } else if (c == "v:isf") {
        as<void (*)(int32_t, const char*, float)>(s)(i32(a[0]), text(a[1]), f32(a[2]));
    } else if (c == "v:EZs") {
        as<void (*)(HostEventCallback, SavedGameDataCallback, const char*)>(s)(
            eventCallback(a[0]), reinterpret_cast<SavedGameDataCallback>(a[1].pointer), text(a[2]));
    } else if (c == "v:i") {
        as<void (*)(int32_t)>(s)(i32(a[0]));
    } else if (c == "v:iDs") {
        as<void (*)(int32_t, const uint8_t*, int64_t, const char*)>(s)(i32(a[0]), bytes(a[1]), length(a[1]), text(a[2]));
    } else if (c == "v:iTD") {
        std::vector<const char*> pointers;
        for (const auto& t : a[1].texts) pointers.push_back(t ? t->c_str() : nullptr);
        as<void (*)(int32_t, const char* const*, int32_t, const uint8_t*, int64_t)>(s)(
            i32(a[0]), a[1].nullList ? nullptr : pointers.data(), static_cast<int32_t>(pointers.size()), bytes(a[2]),
            length(a[2]));
    } else if (c == "v:EWs") {
        as<void (*)(HostEventCallback, MatchDataCallback, const char*)>(s)(
            eventCallback(a[0]), reinterpret_cast<MatchDataCallback>(a[1].pointer), text(a[2]));
    } else if (c == "v:illllTss") {
        std::vector<const char*> pointers;
        for (const auto& t : a[5].texts) pointers.push_back(t ? t->c_str() : nullptr);
        as<void (*)(int32_t, int64_t, int64_t, int64_t, uint32_t, const char* const*, int32_t, const char*,
                    const char*)>(s)(i32(a[0]), i64(a[1]), i64(a[2]), i64(a[3]), static_cast<uint32_t>(i64(a[4])),
                                     a[5].nullList ? nullptr : pointers.data(), static_cast<int32_t>(pointers.size()),
                                     text(a[6]), text(a[7]));
    } else if (c == "v:illllTssl") {
        std::vector<const char*> pointers;
        for (const auto& t : a[5].texts) pointers.push_back(t ? t->c_str() : nullptr);
        as<void (*)(int32_t, int64_t, int64_t, int64_t, uint32_t, const char* const*, int32_t, const char*,
                    const char*, int64_t)>(s)(i32(a[0]), i64(a[1]), i64(a[2]), i64(a[3]),
                                              static_cast<uint32_t>(i64(a[4])),
                                              a[5].nullList ? nullptr : pointers.data(),
                                              static_cast<int32_t>(pointers.size()), text(a[6]), text(a[7]), i64(a[8]));
    } else if (c == "v:il") {
        as<void (*)(int32_t, int64_t)>(s)(i32(a[0]), i64(a[1]));
    } else if (c == "l:i") {
        r.integer = as<int64_t (*)(int32_t)>(s)(i32(a[0]));
    } else if (c == "b:DbT") {
        std::vector<const char*> pointers;
        for (const auto& t : a[2].texts) pointers.push_back(t ? t->c_str() : nullptr);
        r.integer = as<uint8_t (*)(const uint8_t*, int64_t, uint8_t, const char* const*, int32_t)>(s)(
            bytes(a[0]), length(a[0]), flag(a[1]), a[2].nullList ? nullptr : pointers.data(),
            static_cast<int32_t>(pointers.size()));
    } else if (c == "b:i") {
        r.integer = as<uint8_t (*)(int32_t)>(s)(i32(a[0]));
    } else if (c == "v:i") {
        as<void (*)(int32_t)>(s)(i32(a[0]));
    } else if (c == "S:b") {
        own(as<char* (*)(uint8_t)>(s)(flag(a[0])), r);
    } else {
        error = std::string("no calling form for ") + f.name + " (" + c + ")";
        return false;
    }
    return true;
}

}  // namespace qzhost
