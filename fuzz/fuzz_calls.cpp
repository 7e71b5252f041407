// Reads its input as a sequence of exported calls with arguments, pumps, out-of-order completions and
// actions on the simulated world, the way a game's scripts and the platform might interleave them.
// After each step it checks what the plug-in promises:
//  - the registry's two maps hold the same identifiers;
//  - on each event channel, every event of a request follows that request's "SetHashCode", and each
//    request ends with exactly one completion event (checked once the queue has run dry);
//  - every returned string is freed here (LeakSanitizer reports anything the plug-in loses).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct Request {
    int completions = 0;
};

// One event channel's bookkeeping: the request the current "SetHashCode" names, and every request.
struct Channel {
    int32_t current = 0;
    bool hasCurrent = false;
    std::map<int32_t, Request> requests;
};

Channel g_leaderboard;
Channel g_localPlayer;
std::vector<std::string> g_boardJoins;
std::vector<std::string> g_entryJoins;
std::string g_gamePlayerID;

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void onEvent(Channel& channel, const char* name, const char* payload) {
    if (name == nullptr || payload == nullptr) broken("an event name or payload is null");
    std::string event = name;
    // Sign-in results and player changes are not requests.
    if (event == "AuthenticateHandler" || event == "PlayerDidChange") return;
    if (event == "SetHashCode") {
        channel.current = static_cast<int32_t>(std::strtol(payload, nullptr, 10));
        channel.hasCurrent = true;
        if (!channel.requests.count(channel.current)) broken("SetHashCode names a request that was never made");
        return;
    }
    if (!channel.hasCurrent) broken("a request event came before any SetHashCode");
    Request& request = channel.requests[channel.current];
    if (request.completions > 0) broken("an event came after its request's completion event");
    if (endsWith(event, "Completed")) {
        if (std::strcmp(payload, "true") != 0 && std::strcmp(payload, "false") != 0) {
            broken("a completion event carries neither true nor false");
        }
        ++request.completions;
    }
    if (event == "LoadLeaderboard" || event == "LoadPreviousOccurrence") g_boardJoins.push_back(payload);
    if (event.rfind("LoadEntryFor", 0) == 0 || event.rfind("LoadLocalEntryFor", 0) == 0) {
        g_entryJoins.push_back(payload);
    }
}

void leaderboardEvent(const char* name, const char* payload) { onEvent(g_leaderboard, name, payload); }
void localPlayerEvent(const char* name, const char* payload) { onEvent(g_localPlayer, name, payload); }
void cloudMessage(const char* object, const char* method, const char* message) {
    if (object == nullptr || method == nullptr || message == nullptr) broken("a cloud message part is null");
    std::free(const_cast<char*>(object));
    std::free(const_cast<char*>(message));
}
void accountMessage(const char* object, const char* method, const char* message) {
    if (object == nullptr || method == nullptr || message == nullptr) broken("an account message part is null");
}

// Input bytes as arguments.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint64_t word(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | byte();
        return v;
    }
    int64_t number() {
        // Mostly small values, sometimes the extremes.
        switch (byte() % 8) {
            case 0: return INT64_MIN;
            case 1: return INT64_MAX;
            case 2: return -1;
            case 3: return static_cast<int64_t>(word(8));
            default: return byte() % 12;
        }
    }
    float real() {
        switch (byte() % 6) {
            case 0: return __builtin_nanf("");
            case 1: return __builtin_inff();
            case 2: return -__builtin_inff();
            case 3: return 100.0f;
            default: return static_cast<float>(static_cast<int8_t>(byte()));
        }
    }
    // A string argument: null, a text met earlier in the run, or raw bytes (possibly not UTF-8).
    // The pointer stays valid until the next text() call.
    const char* text() {
        uint8_t kind = byte();
        switch (kind % 10) {
            case 0: return nullptr;
            case 1: return pick(g_boardJoins);
            case 2: return pick(g_entryJoins);
            case 3: m_text = g_gamePlayerID; return m_text.c_str();
            case 4: m_text = "|"; return m_text.c_str();
            case 5: m_text = "weekly_best|high_score"; return m_text.c_str();
            case 6:
                m_text = g_gamePlayerID + "|" + (g_entryJoins.empty() ? "" : g_entryJoins.back());
                return m_text.c_str();
            default: {
                size_t n = byte() % 24;
                m_text.clear();
                for (size_t i = 0; i < n; ++i) m_text.push_back(static_cast<char>(byte() ? m_data[m_at - 1] : '|'));
                return m_text.c_str();
            }
        }
    }

private:
    const char* pick(const std::vector<std::string>& from) {
        m_text = from.empty() ? std::string() : from[byte() % from.size()];
        return m_text.c_str();
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string m_text;
};

int32_t g_nextHashCode = 1;

// A new request on a channel: its hash code, tracked only when the channel has a callback (events of a
// module that was never initialised are dropped, so there is nothing to check).
int32_t request(Channel& channel, HostEventCallback slot) {
    int32_t hash = g_nextHashCode++;
    if (slot != nullptr) channel.requests[hash];
    return hash;
}

void freeResult(char* s) { std::free(s); }

// The record's two texts belong to the game once written: free each new pointer once, as a game that
// reads the record after every completion does.
const void* g_freedUrl = nullptr;
const void* g_freedError = nullptr;
void takeRecordTexts() {
    AuthenticationData* data = QZGetAuthenticationData();
    if (data == nullptr) broken("QZGetAuthenticationData gave null");
    if (data->publicKeyUrl != nullptr && data->publicKeyUrl != g_freedUrl) {
        g_freedUrl = data->publicKeyUrl;
        std::free(data->publicKeyUrl);
    }
    if (data->errorDescription != nullptr && data->errorDescription != g_freedError) {
        g_freedError = data->errorDescription;
        std::free(data->errorDescription);
    }
    if (data->signatureLength < 0 || data->saltLength < 0) broken("a negative length in the record");
}

const char* const kActions[] = {
    R"({"action":"signIn"})",
    R"({"action":"signOut"})",
    R"({"action":"failSignIn","error":{"domain":"GKErrorDomain","code":2,"description":"cancelled"}})",
    R"({"action":"completeSignIn"})",
    R"({"action":"setSystemVersion","version":"10.14.5"})",
    R"({"action":"setSystemVersion","version":"10.14.6"})",
    R"({"action":"setSystemVersion","version":"10.15.4"})",
    R"({"action":"setSystemVersion","version":"10.15.5"})",
    R"({"action":"setSystemVersion","version":"11.0.0"})",
    R"({"action":"setSystemVersion","version":"14.4.0"})",
    R"({"action":"changePlayer","player":"A:_ann"})",
    R"({"action":"changePlayer","player":"A:_bob"})",
    R"({"action":"changeCloudExternally","values":{"coins":7},"removed":["name"],"reason":0})",
    R"({"action":"closeGameCenterView"})",
    R"({"action":"advanceClock","seconds":90000})",
    R"({"action":"failNext","operation":"loadEntriesForPlayerScope","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadLeaderboardsWithIDs","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"GKLeaderboard.init"})",
    R"({"action":"failNext","operation":"GKLeaderboard.initWithPlayers"})",
    R"({"action":"failNext","operation":"loadScores","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"fetchItemsForIdentityVerificationSignature","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadPhotoForSize","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"GKGameCenterViewController.init"})",
};

void step(Reader& in) {
    using namespace qz;
    switch (in.byte() % 32) {
        case 0: {
            bool withCallback = in.byte() & 1;
            Unity_InitialiseGameCenterLocalPlayer(withCallback ? &localPlayerEvent : nullptr, in.text());
            break;
        }
        case 1: Unity_DeinitialiseGameCenterLocalPlayer(); break;
        case 2: {
            bool withCallback = in.byte() & 1;
            Unity_InitialiseGameCenterLeaderboards(withCallback ? &leaderboardEvent : nullptr, in.text());
            break;
        }
        case 3: Unity_DeinitialiseGameCenterLeaderboards(); break;
        case 4: Unity_RegisterAuthenticateHandler(); break;
        case 5: Unity_UnregisterAuthenticateHandler(); break;
        case 6: freeResult(Unity_GetPlayerPropertiesJoin(in.text())); break;
        case 7: freeResult(Unity_GetLocalPlayerPropertiesJoin()); break;
        case 8: {
            char* id = Unity_GamePlayerID();
            if (id != nullptr) g_gamePlayerID = id;
            freeResult(id);
            break;
        }
        case 9:
            (void)Unity_Authenticated();
            (void)Unity_Underage();
            (void)Unity_MultiplayerGamingRestricted();
            (void)Unity_PersonalisedCommunicationRestricted();
            break;
        case 10: {
            int32_t hash = request(g_localPlayer, m_unityGameCenterLocalPlayerCallback);
            int64_t size = in.byte() % 3;
            Unity_LoadPhotoForSize(hash, size, in.text());
            break;
        }
        case 11:
            (void)Unity_GetLastPhotoForSizeLoadedPixelHeight();
            (void)Unity_GetLastPhotoForSizeLoadedPixelWidth();
            (void)Unity_GetLastImageLoadedPixelHeight();
            (void)Unity_GetLastImageLoadedPixelWidth();
            (void)Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
            (void)Unity_IsGameCenterLeaderboardsAvailable();
            (void)Unity_IsGameCenterAPIOlderThanMacOS11();
            break;
        case 12: Unity_LoadLeaderboards(request(g_leaderboard, m_unityGameCenterLeaderboardCallback), in.text()); break;
        case 13:
            Unity_LoadPreviousOccurrence(request(g_leaderboard, m_unityGameCenterLeaderboardCallback), in.text());
            break;
        case 14: Unity_LoadImage(request(g_leaderboard, m_unityGameCenterLeaderboardCallback), in.text()); break;
        case 15: {
            int32_t hash = request(g_leaderboard, m_unityGameCenterLeaderboardCallback);
            int64_t score = in.number();
            uint64_t context = static_cast<uint64_t>(in.number());
            const char* first = in.text();
            std::string identifier = first ? first : "";
            bool nullIdentifier = first == nullptr;
            Unity_SubmitScoreToLeaderboards(hash, score, context, nullIdentifier ? nullptr : identifier.c_str(),
                                            in.text());
            break;
        }
        case 16: {
            int32_t hash = request(g_leaderboard, m_unityGameCenterLeaderboardCallback);
            int64_t score = in.number();
            uint64_t context = static_cast<uint64_t>(in.number());
            const char* first = in.text();
            std::string identifier = first ? first : "";
            bool nullIdentifier = first == nullptr;
            Unity_SubmitScoreToLeaderboard(hash, score, context, nullIdentifier ? nullptr : identifier.c_str(),
                                           in.text());
            break;
        }
        case 17: {
            int32_t hash = request(g_leaderboard, m_unityGameCenterLeaderboardCallback);
            int64_t playerScope = in.number();
            int64_t timeScope = in.number();
            uint64_t location = static_cast<uint64_t>(in.number());
            uint64_t length = static_cast<uint64_t>(in.number());
            Unity_LoadEntriesForPlayerScope(hash, playerScope, timeScope, location, length, in.text());
            break;
        }
        case 18: {
            int32_t hash = request(g_leaderboard, m_unityGameCenterLeaderboardCallback);
            const char* first = in.text();
            std::string identifiers = first ? first : "";
            bool nullIdentifiers = first == nullptr;
            int64_t timeScope = in.number();
            Unity_LoadEntriesForPlayers(hash, nullIdentifiers ? nullptr : identifiers.c_str(), timeScope, in.text());
            break;
        }
        case 19:
        case 20: QZSim_Pump(); break;
        case 21: {
            int32_t pending = QZSim_PendingCount();
            QZSim_RunPending(pending > 0 ? in.byte() % (pending + 1) : 0);
            break;
        }
        case 22: QZSim_Act(kActions[in.byte() % (sizeof kActions / sizeof kActions[0])]); break;
        case 23: {
            switch (in.byte() % 8) {
                case 0: QZCloud_InitializeWithGameObjectName(in.text()); break;
                case 1: {
                    const char* first = in.text();
                    std::string value = first ? first : "";
                    QZCloud_SetStringForKey(first ? value.c_str() : nullptr, in.text());
                    break;
                }
                case 2: QZCloud_SetIntForKey(static_cast<int32_t>(in.number()), in.text()); break;
                case 3: QZCloud_SetFloatForKey(in.real(), in.text()); break;
                case 4: QZCloud_SetBoolForKey(in.byte(), in.text()); break;
                case 5: QZCloud_RemoveForKey(in.text()); break;
                case 6: freeResult(QZCloud_RetrieveAllCloudKeys(in.text())); break;
                default:
                    freeResult(QZCloud_StringForKey(in.text()));
                    (void)QZCloud_IntForKey(in.text());
                    (void)QZCloud_FloatForKey(in.text());
                    (void)QZCloud_BoolForKey(in.text());
                    (void)QZCloud_Synchronize();
            }
            break;
        }
        case 24: {
            switch (in.byte() % 4) {
                case 0: QZLoginInitialise(0, in.byte()); break;
                case 1: takeRecordTexts(); break;
                case 2:
                    freeResult(QZGetAccountId());
                    freeResult(QZGetAccountNickname());
                    break;
                default:
                    (void)QZIsLoggedIn();
                    (void)QZIsLoginBusy();
                    (void)QZIsUnderage();
                    (void)QZIsMultiplayerRestricted();
                    QZRequestLogin();
            }
            break;
        }
        case 25: QZLoadAccountPlayerNames(in.text()); break;
        case 26: {
            float percent = in.real();
            QZReportAchievement(in.text(), percent);
            break;
        }
        case 27:
            if (in.byte() & 1) {
                QZShowAchievementPage();
            } else {
                (in.byte() & 1) ? Unity_ShowGameCenter() : Unity_ShowAchievements();
                (void)Unity_IsPresentingGameCenter();
            }
            break;
        case 28: {
            switch (in.byte() % 5) {
                case 0: Unity_ShowAccessPoint(static_cast<int32_t>(in.number()), in.byte()); break;
                case 1: Unity_HideAccessPoint(); break;
                case 2: Unity_SetShowHighlights(in.byte()); break;
                case 3: (void)Unity_IsAccessPointShown(); (void)Unity_IsAccessPointAvailable(); break;
                default:
                    (void)Unity_GetAccessPointOriginX();
                    (void)Unity_GetAccessPointOriginY();
                    (void)Unity_GetAccessPointSizeWidth();
                    (void)Unity_GetAccessPointSizeHeight();
            }
            break;
        }
        case 29:
            Unity_CoreInitialise(in.text());
            freeResult(Unity_GetLocaleString());
            freeResult(Unity_GetLanguageCode());
            freeResult(Unity_GetISO2CountryCode());
            freeResult(Unity_GetClientCode());
            Unity_RequestReview();
            break;
        case 30: SetDevelopmentBuild(in.byte()); break;
        default:
            if (in.byte() & 1) {
                ConnectCallback((in.byte() & 1) ? &cloudMessage : nullptr);
            } else {
                QZLoginCallback(in.text(), (in.byte() & 1) ? &accountMessage : nullptr);
            }
            Unity_TestNativeLogError();
    }
    if (!RegistryMapsAgree()) broken("the registry's two maps hold different identifiers");
    takeRecordTexts();
}

void checkEveryRequestEnded(const Channel& channel) {
    for (const auto& [hash, request] : channel.requests) {
        if (request.completions != 1) broken("a request did not end with exactly one completion event");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        QZSim_SetLogSink([](const char*) {});
        return true;
    }();
    (void)ready;
    QZSim_ResetPlugin();
    QZSim_LoadWorld(nullptr);
    g_leaderboard = {};
    g_localPlayer = {};
    g_boardJoins.clear();
    g_entryJoins.clear();
    g_gamePlayerID.clear();
    g_freedUrl = g_freedError = nullptr;
    ConnectCallback(&cloudMessage);
    QZLoginCallback("Account", &accountMessage);

    Reader in(data, size);
    for (int steps = 0; !in.done() && steps < 200; ++steps) step(in);
    // Let every outstanding completion run, then every request must have ended exactly once.
    for (int rounds = 0; QZSim_PendingCount() > 0 && rounds < 100; ++rounds) {
        QZSim_Pump();
        takeRecordTexts();
    }
    checkEveryRequestEnded(g_leaderboard);
    checkEveryRequestEnded(g_localPlayer);
    QZSim_ResetPlugin();
    QZSim_LoadWorld(nullptr);
    return 0;
}
